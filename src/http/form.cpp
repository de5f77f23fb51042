/*
 * Parses a request's multipart/form-data body once and caches the result on the request.
 * parseMultipartForm checks the Content-Type and its boundary parameter, then wraps the body in
 * LimitedBody so that at most maxBody bytes reach the parser. It hands the body to
 * multipart::readForm, which spills file content beyond maxMemory to the platform's temporary
 * directory. The parsed form is stored in request.form, and the returned pointer refers to it.
 */
#include "http/form.h"

#include "http/multipart_form.h"
#include "http/multipart_media_type.h"
#include "platform/temp_dir.h"

namespace vellumo::http {
namespace {

constexpr std::string_view bodyTooLarge = "http: request body too large";

// The body cut off after `limit` bytes: those are read as usual, reading
// past them fails, and every read after a failure fails the same way.
class LimitedBody final : public BodyReader {
public:
    LimitedBody(BodyReader& inner, std::uint64_t limit) : inner_(inner), left_(limit) {}

    Result<std::size_t> read(char* buffer, std::size_t size) override {
        if (failure_) return *failure_;
        if (size == 0) return std::size_t{0};
        // One byte more than allowed tells "at the limit" from "past it".
        if (size - 1 > left_) size = static_cast<std::size_t>(left_) + 1;
        Result<std::size_t> got = inner_.read(buffer, size);
        if (!got) {
            failure_ = got.error();
            return got;
        }
        if (*got <= left_) {
            left_ -= *got;
            return got;
        }
        const auto allowed = static_cast<std::size_t>(left_);
        left_ = 0;
        failure_ = Error{std::string(bodyTooLarge)};
        // Bytes up to the limit are still handed out, and the recorded failure surfaces on the
        // next read. With 5 left and 6 read, this returns 5.
        if (allowed > 0) return allowed;
        return *failure_;
    }

private:
    BodyReader& inner_;
    std::uint64_t left_;
    std::optional<Error> failure_;
};

}  // namespace

Result<const Form*> parseMultipartForm(Request& request, const FormLimits& limits) {
    if (request.form) return request.form.get();

    const Error notMultipart{"request Content-Type isn't multipart/form-data"};
    const std::string_view contentType = request.headers.get("Content-Type").value_or("");
    if (contentType.empty()) return notMultipart;
    if (request.body == nullptr) return Error{"missing form body"};
    Result<MediaType> media = parseMediaType(contentType);
    if (!media || media->type != "multipart/form-data") return notMultipart;
    const auto boundary = media->params.find("boundary");
    if (boundary == media->params.end()) return Error{"no multipart boundary param in Content-Type"};

    LimitedBody body(*request.body, limits.maxBody);
    multipart::FormOptions options;
    options.maxMemory = limits.maxMemory;
    options.spillDir = platform::tempDir();
    Result<std::shared_ptr<multipart::MultipartForm>> form = multipart::readForm(body, boundary->second, options);
    // On failure request.form stays unset, so a later call parses again.
    if (!form) return form.error();
    request.form = std::move(*form);
    return request.form.get();
}

}  // namespace vellumo::http
