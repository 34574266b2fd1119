// The configuration tests' files: written to the test's temporary folder under the test's own
// name, since ctest runs the tests of every configuration suite at once.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace velmora::gateway::test {

inline std::string WriteConfig(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "/" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                             name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace velmora::gateway::test
