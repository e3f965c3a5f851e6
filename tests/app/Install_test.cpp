// The install as a packager makes it (into a staging directory): the engine library lands in
// the program's private library directory, not among the programs, and the program's start
// finds it there; the desktop tells a phone database's main file from the tables of its
// sub-directory by the installed file type rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabaseUi.h"
#include "database/EngineLoader.h"
#include "exchange/cellfile/D32.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(Install, TheEngineComesFromTheLibraryDirectoryAndTablesAreNotPhoneDatabases) {
    testsupport::TempDir stage("orlotvn-install");
    const std::string command = "DESTDIR='" + stage.str() + "' '" CMAKE_COMMAND "' --install '" BUILD_DIR "' > '" +
                                stage.str() + "/install.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::ReadFile(stage.str() + "/install.log");
    const fs::path prefix = fs::path(stage.str()) / fs::path(INSTALL_PREFIX).relative_path();
    const fs::path libraries = prefix / INSTALL_LIBDIR / "orlotvn";
    EXPECT_TRUE(fs::exists(libraries / "libidapi32.so"));
    EXPECT_FALSE(fs::exists(prefix / "bin" / "libidapi32.so"));
    EXPECT_TRUE(fs::exists(prefix / "bin" / "orlotvn"));

    // The installed import/export library reads an Excel workbook and a Lotus worksheet (one
    // it writes itself) through the reader program installed beside it.
    EXPECT_TRUE(fs::exists(libraries / "orlotvn-cellread"));
    if (void* cells = LoadModule(libraries.string(), ModuleFileName("VIVODE32.DLL"))) {
        auto open = reinterpret_cast<D32FileOpenReadFn>(FindModuleEntry(cells, "D32FileOpenRead"));
        auto create = reinterpret_cast<D32FileOpenWriteFn>(FindModuleEntry(cells, "D32FileOpenWrite"));
        auto cursor = reinterpret_cast<D32FileSetCursorFn>(FindModuleEntry(cells, "D32FileSetCursor"));
        auto put = reinterpret_cast<D32FileCellSetAlphaFn>(FindModuleEntry(cells, "D32FileCellSetAlpha"));
        auto size = reinterpret_cast<D32FileGetActiveSizeFn>(FindModuleEntry(cells, "D32FileGetActiveSize"));
        auto close = reinterpret_cast<D32FileCloseFn>(FindModuleEntry(cells, "D32FileClose"));
        ASSERT_TRUE(open && create && cursor && put && size && close);
        const std::string worksheet = stage.str() + "/people.wk1";
        uint32_t handle = 0;
        ASSERT_NE(create(&handle, worksheet.c_str(), "WK1", 0), 0);
        for (int32_t row = 0; row < 2; ++row) {
            ASSERT_NE(cursor(handle, row, 0, 1), 0);
            ASSERT_NE(put(handle, "Ann"), 0);
        }
        ASSERT_NE(close(handle), 0);
        for (const auto& [file, expected] : {std::pair<std::string, int32_t>{
                                                 (testsupport::FixturesDir() / "cellfile" / "contacts.xls").string(), 3},
                                             {worksheet, 2}}) {
            SCOPED_TRACE(file);
            int32_t rows = 0;
            int16_t columns = 0, sheets = 0;
            ASSERT_NE(open(&handle, file.c_str(), 0, 0), 0);
            EXPECT_NE(size(handle, &rows, &columns, &sheets), 0);
            EXPECT_EQ(rows, expected);
            close(handle);
        }
        FreeModule(cells);
    } else {
        ADD_FAILURE() << "the import/export library is not installed";
    }

    // The installed program's start: no engine directory configured, the library found in
    // the private library directory and the configuration repaired to name it.
    setenv("ORLOTVN_BIN_DIR", (prefix / "bin").c_str(), 1);
    setenv("ORLOTVN_HOME", (fs::path(stage.str()) / "home").c_str(), 1);
    fs::create_directories(fs::path(stage.str()) / "home" / "net");
    EXPECT_EQ(DefaultEngineDirectory(), libraries.string());
    ADBEngine engine;
    ASSERT_TRUE(engine.SetNetDir((fs::path(stage.str()) / "home" / "net").c_str()));
    theDBEngine = &engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.OpenDatabase());
    const std::string main = (fs::path(stage.str()) / "Phones.db").string();
    {
        ADatabaseUi* ui = SetDatabaseUi(nullptr);
        ADBFileSet files(main.c_str(), "Phones");
        ASSERT_TRUE(files.Create());
        SetDatabaseUi(ui);
    }
    engine.CloseDatabase();
    engine.Shutdown();
    theDBEngine = nullptr;

    // The file types the desktop's own detector (gio) finds with the installed rules.
    const std::string dataDirs = (prefix / "share").string() + ":/usr/share";
    auto type = [&](const fs::path& file) {
        const std::string run = "XDG_DATA_DIRS='" + dataDirs + "' gio info -a standard::content-type '" + file.string() + "' 2>/dev/null";
        std::string out;
        if (FILE* pipe = popen(run.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        const size_t at = out.find("content-type: ");
        return at == std::string::npos ? std::string() : out.substr(at + 14, out.find('\n', at) - at - 14);
    };
    if (std::system("gio version > /dev/null 2>&1") != 0) GTEST_SKIP() << "the desktop's file type detector (gio) is not installed";
    EXPECT_EQ(type(main), "application/x-orlotelvan-database");
    int tables = 0;
    for (const fs::directory_entry& table : fs::directory_iterator(fs::path(stage.str()) / "Phones")) {
        if (table.path().extension() != ".DB") continue;
        ++tables;
        EXPECT_EQ(type(table.path()), "application/x-orlotelvan-table") << table.path();
    }
    EXPECT_GE(tables, 7);
}

}  // namespace
