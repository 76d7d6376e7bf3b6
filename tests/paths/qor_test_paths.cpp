#include "qor_test_paths.h"

const char* qorTestSourceDir() { return QOR_TEST_SOURCE_DIR; }
const char* qorTestBinaryDir() { return QOR_TEST_BINARY_DIR; }
