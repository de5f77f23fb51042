#pragma once
// The external programs the service drives, each with the names it may be
// installed under, tried in order. Windows names come first so one table
// serves every platform.

#include <string>
#include <vector>

namespace vellumo::tools {

extern const std::vector<std::string> qpdfCandidates;
extern const std::vector<std::string> ghostscriptCandidates;
extern const std::vector<std::string> libreofficeCandidates;
extern const std::vector<std::string> tesseractCandidates;
extern const std::vector<std::string> ocrmypdfCandidates;
extern const std::vector<std::string> pyhankoCandidates;
extern const std::vector<std::string> pdfinfoCandidates;
// Needed by some operations but not reported as a tool of its own.
extern const std::vector<std::string> pythonCandidates;

struct Tool {
    std::string key;  // the name clients see in the dependency report
    const std::vector<std::string>& candidates;
};

// The reported tools, in report order.
extern const std::vector<Tool> reportedTools;

}  // namespace vellumo::tools
