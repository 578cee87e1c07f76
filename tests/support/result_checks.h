#pragma once
// Checks of a Result in tests: EXPECT_TRUE(test::succeeded(write(...))) passes when the
// operation succeeded and otherwise shows the operation's own message.
#include <gtest/gtest.h>

#include "base/result.h"

namespace tessaloom::test {

template <class T>
::testing::AssertionResult succeeded(const Result<T>& result) {
    if (result.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed: " << result.error();
}

}  // namespace tessaloom::test
