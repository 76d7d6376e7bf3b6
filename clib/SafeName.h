// Names that come from outside (accounts, ids) used as one file or folder name: a plain name
// ([A-Za-z0-9_-], not empty) stays as it is; anything else is hex-encoded behind an "x", so the
// name can never name another folder or leave the one it is joined to.
#pragma once

#include <string>

std::string clibSafeFileName(const std::string& name);
