#pragma once
// Where tests find the shipped files (the checkout) and the build's outputs. The two folders are
// compiled into one small library, not into every test file: test objects then do not depend on
// where the checkout lies, and checkouts of one repository share their compiler cache entries.
// QOR_SOURCE_DIR and QOR_BINARY_DIR expand to these calls in test code.

const char* qorTestSourceDir();
const char* qorTestBinaryDir();
