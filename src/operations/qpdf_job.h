#pragma once
// qpdf runs that carry a password. qpdf reads the options from a job
// document in a file only we can read, handed over by name, so no password
// appears among the arguments every local user can list.

#include <string>
#include <string_view>

#include "json/value.h"
#include "platform/result.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// The job options that encrypt with AES-256, `password` as both the user and
// the owner password (either may be empty). Fails for a password that is
// not UTF-8: AES-256 passwords are Unicode text, and qpdf refuses other
// bytes as well.
Result<json::Object> encryptJob(std::string_view password);

// The job options that remove the encryption, opening the document with
// `password` (empty opens one locked only against changes). A password that
// is not UTF-8 goes to qpdf hex-encoded, byte for byte.
json::Object decryptJob(std::string_view password);

// Runs `qpdf` on `in`, writing `out`, with the options of `job`. The job file
// is "job-<16 hex>.json" in the work directory, permission bits 0600, and
// is removed as soon as qpdf has ended, however it ended. Returns the run's
// status (qpdf's own messages go to our standard error).
Status runQpdfJob(const std::string& qpdf, json::Object job, const std::string& in, const std::string& out,
                  const workspace::Workspace& ws);

}  // namespace vellumo::operations
