#pragma once
// Shared pieces of the workspace tests: a throw-away work directory, PDFs
// written at test time, and multipart upload bodies built by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/pdf.h"
#include "http/request.h"
#include "platform/temp_dir.h"
#include "support/recorder.h"
#include "workspace/workspace.h"

namespace vellumo::workspace::testing {

class WorkDir {
public:
    WorkDir() {
        Result<std::string> made = platform::makeTempDir("vellumo-workspace-test-");
        if (!made) ADD_FAILURE() << made.error().message;
        if (made) path_ = *made;
    }
    ~WorkDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return path_; }
    // The names of every entry, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A well-formed PDF of `pages` blank pages, cross-reference offsets exact so
// that qpdf reads it without a warning.
inline std::string makePdf(int pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += (i ? " " : "") + std::to_string(3 + i) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");

    return ::vellumo::testing::assemblePdf(objects);
}

// One part of a multipart form; without a file name it is a plain value.
struct Part {
    std::string field;
    std::optional<std::string> fileName;
    std::string content;
};

constexpr const char* boundary = "vellumo-test-boundary";

// A backslash before each double quote and backslash of a quoted header
// parameter, as multipart writers put them.
inline std::string quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

inline std::string multipartBody(const std::vector<Part>& parts) {
    std::string body;
    for (const Part& part : parts) {
        body += std::string("--") + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.field + "\"";
        if (part.fileName) body += "; filename=\"" + quoted(*part.fileName) + "\"";
        body += "\r\n";
        if (part.fileName) body += "Content-Type: application/octet-stream\r\n";
        body += "\r\n" + part.content + "\r\n";
    }
    body += std::string("--") + boundary + "--\r\n";
    return body;
}

inline std::string multipartType() { return std::string("multipart/form-data; boundary=") + boundary; }

// A request carrying `body`, as a connection would hand it to a handler.
class Posted {
public:
    Posted(std::string contentType, std::string body)
        : body_(std::move(body), 4096), request_(vellumo::testing::makeRequest("POST", "/local-api/open")) {
        request_.headers.set("Content-Type", std::move(contentType));
        request_.body = &body_;
    }
    explicit Posted(const std::vector<Part>& parts) : Posted(multipartType(), multipartBody(parts)) {}
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;

    http::Request& request() { return request_; }

private:
    vellumo::testing::StringBody body_;
    http::Request request_;
};

// A single PDF upload in field "file".
inline std::unique_ptr<Posted> pdfUpload(const std::string& fileName, const std::string& content) {
    return std::make_unique<Posted>(std::vector<Part>{{"file", fileName, content}});
}

}  // namespace vellumo::workspace::testing
