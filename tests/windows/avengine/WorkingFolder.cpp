// The library reads avengine.ini from the working directory: every test of this program runs
// in a fresh folder whose settings keep rooms inside the process and encode nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class WorkingFolder : public ::testing::Environment {
public:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::filesystem::path(temp) /
                   ("avengine-windows-tests-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "avengine.ini") << "[room]\ntransport = local\n"
                                                    "[media]\npublish = off\n";
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override {
        std::filesystem::current_path(m_folder.parent_path());
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

const auto* const g_workingFolder = ::testing::AddGlobalTestEnvironment(new WorkingFolder);

}  // namespace
