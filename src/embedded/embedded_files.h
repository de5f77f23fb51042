#pragma once
// The program's own files: the workspace page under "app/" and the website
// under "site/", compiled in from the source folders of the same names.

#include <string_view>

#include "embedded/tree.h"

namespace vellumo::embedded {

// The whole compiled-in tree (empty roots are simply absent).
const Tree& embeddedFiles();

// embeddedFiles().find(path), e.g. findEmbedded("app/desktop.html").
inline const EmbeddedFile* findEmbedded(std::string_view path) { return embeddedFiles().find(path); }

}  // namespace vellumo::embedded
