// LOAD_MESH and SAVE_TEXT_MESH with names written for a system whose file names ignore
// case and use "\": the mesh is found, a new file keeps the script's spelling in the
// resolved folder, an existing one in another case is written over, and a missing file
// keeps its message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/harness.h"

namespace zor::test {
namespace {

TEST(MeshNames, LoadAndSaveResolveWindowsStyleNames) {
    TempDir dir(true);
    ASSERT_EQ(mkdir(dir.file("Models").c_str(), 0777), 0);
    dir.write("Models/ship.txt",
              "<NAME \"ship\"><NV 3><NT 1><V 0 0 0><V 1 0 0><V 0 1 0><T 0, 1, 2>");
    RunResult r = run_script(
        "<MESH a><LOAD_MESH a, \"MODELS\\Ship.TXT\"><SAVE_TEXT_MESH a, \"models\\Copy.Txt\">"
        "<SAVE_TEXT_MESH a, \"Models\\SHIP.txt\"><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    const std::string saved = dir.read("Models/Copy.Txt");
    EXPECT_NE(saved.find("<NAME \"ship\">"), std::string::npos);
    EXPECT_EQ(dir.read("Models/ship.txt"), saved) << "written over in its own spelling";
    int files = 0;
    for (const char* name : {"Models/SHIP.txt", "models", "Models\\SHIP.txt", "Models\\Copy.Txt"}) {
        struct stat st;
        files += lstat(dir.file(name).c_str(), &st) == 0;
    }
    EXPECT_EQ(files, 0) << "no second spelling of a file or folder";

    r = run_script("<MESH a><ENABLE_ERROR_CATCHING><LOAD_MESH a, \"Models\\Gone.txt\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Faliled to load the mesh file 'Models\\Gone.txt': file not found\n");
}

}  // namespace
}  // namespace zor::test
