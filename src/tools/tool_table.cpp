/*
 * Defines the candidate names for each external program and the table of tools the dependency
 * report covers. Each Tool refers to one of these lists by reference rather than holding a copy.
 * This works because definitions in one file are initialised in order, so the lists exist before
 * reportedTools is built. pythonCandidates is the only list left out of that table.
 */
#include "tools/tool_table.h"

namespace vellumo::tools {

const std::vector<std::string> qpdfCandidates = {"qpdf.exe", "qpdf"};
const std::vector<std::string> ghostscriptCandidates = {"gswin64c.exe", "gswin32c.exe", "gs"};
const std::vector<std::string> libreofficeCandidates = {"soffice.exe", "libreoffice", "soffice"};
const std::vector<std::string> tesseractCandidates = {"tesseract.exe", "tesseract"};
const std::vector<std::string> ocrmypdfCandidates = {"ocrmypdf.exe", "ocrmypdf"};
const std::vector<std::string> pyhankoCandidates = {"pyhanko.exe", "pyhanko"};
const std::vector<std::string> pdfinfoCandidates = {"pdfinfo.exe", "pdfinfo"};
const std::vector<std::string> pythonCandidates = {"py.exe", "python.exe", "python3", "python"};

// Defined after the lists it refers to: same file, so they are built first.
const std::vector<Tool> reportedTools = {
    {"qpdf", qpdfCandidates},
    {"ghostscript", ghostscriptCandidates},
    {"libreoffice", libreofficeCandidates},
    {"tesseract", tesseractCandidates},
    {"ocrmypdf", ocrmypdfCandidates},
    {"pyhanko", pyhankoCandidates},
    {"pdfinfo", pdfinfoCandidates},
};

}  // namespace vellumo::tools
