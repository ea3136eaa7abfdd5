// The base fixture of cases that make files: each case runs in a fresh
// folder named after it (Suite.Case, a '/' of a parameterised name made
// '_'), under the folder the test binary was started in; CTest starts it
// in a folder of the build (gtest_discover_tests' WORKING_DIRECTORY). A case
// that would hang (a FIFO opened the wrong way) is ended by an alarm, and
// the process with it: the case fails.
#ifndef KELTRA_TESTS_SUPPORT_CASE_FOLDER_H
#define KELTRA_TESTS_SUPPORT_CASE_FOLDER_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class CaseFolderTest : public ::testing::Test {
protected:
    static constexpr unsigned kAlarmSeconds = 30;

    void SetUp() override {
        std::error_code error;
        start_ = std::filesystem::current_path(error);
        ASSERT_FALSE(error) << "the folder the test started in: " << error.message();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        const std::filesystem::path dir = start_ / name;
        std::filesystem::remove_all(dir, error);
        ASSERT_FALSE(error) << "cannot clear " << dir << ": " << error.message();
        std::filesystem::create_directory(dir, error);
        ASSERT_FALSE(error) << "cannot make " << dir << ": " << error.message();
        std::filesystem::current_path(dir, error);
        ASSERT_FALSE(error) << "cannot enter " << dir << ": " << error.message();
        alarm(kAlarmSeconds);
    }

    void TearDown() override {
        alarm(0);
        std::error_code error;
        if (!start_.empty()) std::filesystem::current_path(start_, error);
    }

private:
    std::filesystem::path start_;
};

#endif  // KELTRA_TESTS_SUPPORT_CASE_FOLDER_H
