"""Reproducible ZIP archives: same files in, same bytes out."""

import io
import zipfile

# A fixed time for every entry, so a rebuild does not change the archive's bytes.
ENTRY_TIME = (2026, 7, 31, 12, 0, 0)


def zipBytes(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for name in sorted(files):
            info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3           # Unix, so the permission bits below are honoured
            info.external_attr = 0o100644 << 16
            archive.writestr(info, files[name], compresslevel=9)
    return buffer.getvalue()
