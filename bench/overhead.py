#!/usr/bin/env python3
"""Service overhead: an operation through HTTP against the same qpdf run
started directly, both from this one process so that neither side pays for
starting a client.

    bench/overhead.py TOKEN PDF RUNS
"""
import http.client
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

token, pdf, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
qpdf = "qpdf"
out = tempfile.mktemp(suffix=".pdf")
connection = http.client.HTTPConnection("127.0.0.1", 8765)


def request(method, path, body=b"", headers=None):
    connection.request(method, path, body=body, headers={"X-Vellumo-Token": token, **(headers or {})})
    reply = connection.getresponse()
    data = reply.read()
    if reply.status != 200:
        sys.exit(f"{path}: {reply.status} {data[:200]!r}")
    return data


def multipart(path):
    boundary = uuid.uuid4().hex
    with open(path, "rb") as f:
        content = f.read()
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"doc.pdf\"\r\n"
            "Content-Type: application/pdf\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
    return body, {"Content-Type": f"multipart/form-data; boundary={boundary}"}


def ratio(through_service, directly):
    ratios = []
    for _ in range(runs):
        t0 = time.perf_counter()
        through_service()
        t1 = time.perf_counter()
        directly()
        t2 = time.perf_counter()
        ratios.append((t1 - t0) / (t2 - t1))
    return statistics.median(ratios)


body, headers = multipart(pdf)
request("POST", "/local-api/open", body, headers)
rotate = ratio(lambda: request("POST", "/local-api/rotate", b'{"angle":90}'),
               lambda: subprocess.run([qpdf, pdf, "--rotate=+90:1-z", out], check=True))
print(f"rotate 200 pages through HTTP / qpdf directly: median ratio {rotate:.3f} over {runs} runs (goal <= 1.05)")
repair = ratio(lambda: request("POST", "/process/repair", body, headers),
               lambda: subprocess.run([qpdf, pdf, out], check=True))
print(f"/process/repair of 200 pages / qpdf directly: median ratio {repair:.3f} over {runs} runs (goal <= 1.05)")
