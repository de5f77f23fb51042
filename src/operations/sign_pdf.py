# Signs a PDF with the key and certificate chain of a PKCS#12 file, using
# pyHanko. The service writes this script out and runs it:
#
#   python SCRIPT INPUT OUTPUT P12 NAME REASON LOCATION CONTACT
#
# The PKCS#12 password arrives on standard input (all of it, as bytes), never
# among the arguments, which every local user can list. Any failure ends with
# a non-zero exit code and its message on standard error.

import sys

from pyhanko.pdf_utils.incremental_writer import IncrementalPdfFileWriter
from pyhanko.sign import signers
from pyhanko.sign.fields import SigFieldSpec

FIELD_NAME = "VellumoSignature"


def main(args):
    if len(args) != 7:
        sys.exit("expected 7 arguments: INPUT OUTPUT P12 NAME REASON LOCATION CONTACT")
    source, target, p12, name, reason, location, contact = args

    # The bytes the form sent are the password's UTF-8 form already.
    password = sys.stdin.buffer.read()
    signer = signers.SimpleSigner.load_pkcs12(p12, passphrase=password or None)
    if signer is None:
        sys.exit("Could not load P12/PFX certificate")

    # Only what the signer filled in is recorded.
    metadata = {"field_name": FIELD_NAME}
    for key, value in (("reason", reason), ("location", location), ("contact_info", contact), ("name", name)):
        if value:
            metadata[key] = value

    with open(source, "rb") as document:
        # An incremental update: the input's bytes stay as they are and the
        # signature follows them as a new revision.
        writer = IncrementalPdfFileWriter(document)
        signed = signers.sign_pdf(
            writer,
            signers.PdfSignatureMetadata(**metadata),
            signer=signer,
            new_field_spec=SigFieldSpec(sig_field_name=FIELD_NAME),
        )
    # Written only once signing has succeeded, so a failure leaves no
    # half-written output behind.
    with open(target, "wb") as output:
        output.write(signed.getbuffer())


if __name__ == "__main__":
    main(sys.argv[1:])
