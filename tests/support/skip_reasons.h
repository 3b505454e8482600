// The one way a test may skip: for a reason that no package install can
// remove, such as real files kept outside the checkout or a port that another
// program holds. scripts/check_skipped_tests.py fails the test run for a skip
// without this marker, so a missing tool is a failure, not a skip.
#pragma once

#include <gtest/gtest.h>

#define SKIP_NOT_INSTALLABLE() GTEST_SKIP() << "[not installable] "
