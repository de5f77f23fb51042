#pragma once
// Digital signatures for the website's enterprise pages: signing an uploaded
// PDF with the signer's own PKCS#12 (P12/PFX) certificate through pyHanko,
// and validating the signatures of an uploaded PDF with pyHanko's
// validator. Neither touches the current document or the undo history. The
// access-token gate is applied where the routes are registered.

#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// The Python script that signs. It takes the input PDF, the output PDF, the
// PKCS#12 file, the signer's name, reason, location and contact as its seven
// arguments and the PKCS#12 password on standard input; the signature goes
// into a new field "VellumoSignature" as an incremental update.
std::string_view signingScript();

// Multipart form: the file parts "pdf" and "certificate", the text fields
// "password", "name", "reason", "location" and "contact" (each may be
// empty). The script is written to "pyhanko-sign-<8 hex>.py" in the work
// directory (permission bits 0600) and run by the first Python interpreter
// found; the password reaches it through a pipe, never an argument or a
// file. Writes exactly one reply: the signed PDF as an attachment named
// "signed-<uploaded name>"; 400 when an upload cannot be read; 501 "Python
// is not installed", or "certificate signing requires pyHanko: " and the
// run's error when the script fails for any reason (its own message goes to
// our standard error, not into the reply).
void certificateSign(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

// Multipart form: the file part "file". Runs "pyhanko sign validate
// --pretty-print" on it and answers 200 {"ok": <the run succeeded>, "output":
// <what it printed, trimmed>} whenever it succeeded or printed something, so
// a report of an invalid signature comes back with "ok" false. 400 when the
// upload cannot be read, 501 "pyHanko is not installed", 500 with the run's
// error when it failed without a word.
void verifySignature(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

}  // namespace vellumo::operations
