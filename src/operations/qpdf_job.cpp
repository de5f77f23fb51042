#include "operations/qpdf_job.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "json/encode.h"
#include "platform/private_file.h"
#include "platform/random_text.h"
#include "tools/run.h"

namespace vellumo::operations {
namespace {

bool utf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t size = json::validRuneLength(text);
        if (size == 0) return false;
        text.remove_prefix(size);
    }
    return true;
}

std::string hexBytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Removes the job file however the run ended.
class JobFile {
public:
    explicit JobFile(std::string path) : path_(std::move(path)) {}
    ~JobFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    JobFile(const JobFile&) = delete;
    JobFile& operator=(const JobFile&) = delete;

private:
    std::string path_;
};

}  // namespace

Result<json::Object> encryptJob(std::string_view password) {
    if (!utf8(password)) {
        return makeError("supplied password is not a valid Unicode password, which is required for 256-bit encryption");
    }
    json::Object encrypt{{"256bit", json::Object{}}, {"ownerPassword", password}, {"userPassword", password}};
    return json::Object{{"encrypt", std::move(encrypt)}};
}

json::Object decryptJob(std::string_view password) {
    // A JSON string holds only Unicode text; other bytes would arrive
    // replaced, and the document would not open.
    if (!utf8(password)) {
        return json::Object{{"decrypt", ""}, {"password", hexBytes(password)}, {"passwordMode", "hex-bytes"}};
    }
    return json::Object{{"decrypt", ""}, {"password", password}};
}

Status runQpdfJob(const std::string& qpdf, json::Object job, const std::string& in, const std::string& out,
                  const workspace::Workspace& ws) {
    // A path that is not UTF-8 (a name a client sent as raw bytes) would
    // reach qpdf altered inside the job; such paths go as arguments, which
    // qpdf reads alongside the job file.
    std::vector<std::string> args;
    if (utf8(in) && utf8(out)) {
        job.emplace("inputFile", in);
        job.emplace("outputFile", out);
    } else {
        args = {in, out};
    }
    const std::string path = ws.join("job-" + platform::randomHex(8) + ".json");
    if (Status written = platform::writePrivateFile(path, json::encode(job)); !written) return written;
    JobFile removeAfterRun(path);
    args.insert(args.begin(), "--job-json-file=" + path);
    return tools::run(qpdf, args);
}

}  // namespace vellumo::operations
