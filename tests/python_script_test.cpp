// The newer editors' texture import (engine/textures/python_script.h): its string literals, its
// asset paths, and the script itself compiled and read back by Python when python3 is here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/textures/python_script.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

TEST(PythonString, EveryByteComesOutPrintableAndEscaped) {
    struct Case { std::string text, literal; };
    // The case with a NUL passes its length, 8, because a std::string built from the bare literal
    // would stop at the NUL and test only "nul".
    const Case cases[] = {
        {"wall", "\"wall\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nbreak\r\t", "\"line\\x0abreak\\x0d\\x09\""},
        {std::string("nul\0here", 8), "\"nul\\x00here\""},
        {"caf\xc3\xa9", "\"caf\\xe9\""},                          // U+00E9, two bytes
        {"\xe2\x82\xac", "\"\\u20ac\""},                          // U+20AC, three bytes
        {"\xf0\x9f\x98\x80", "\"\\U0001f600\""},                  // U+1F600, four bytes
        {"\xff", "\"\\udcff\""},                                  // not UTF-8: surrogateescape's
        {"\xc3", "\"\\udcc3\""},                                  // cut short
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                       // overlong '/'
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},            // an encoded surrogate
        {"\xe2\x82" "x", "\"\\udce2\\udc82x\""},                  // a lead without its last byte
        {"~\x7f", "\"~\\x7f\""}};
    for (const Case& c : cases) EXPECT_EQ(pythonString(c.text), c.literal) << c.literal;
}

TEST(PythonAssets, ContentRootsAndPaths) {
    for (const char* good : {"Quake", "Maps/Quake", "a_1/b/c9"}) EXPECT_EQ(contentRootProblem(good), "") << good;
    // An empty result means the root is accepted. Device names are refused in either case and at
    // any depth, as CON and Maps/nul show.
    for (const char* bad : {"", "/Quake", "Quake/", "a//b", "Qu ake", "a/../b", "x\"y", "CON", "Maps/nul", "\xc3\xa9"})
        EXPECT_NE(contentRootProblem(bad), "") << bad;
    EXPECT_EQ(contentRootProblem(std::string(64, 'a')).empty(), false);  // a folder past 63
    EXPECT_EQ(assetFolder("Maps/Q1", "e1m1"), "/Game/Maps/Q1/e1m1");
    // The material's name comes twice: the package path ends in it, and the object inside that
    // package follows the dot.
    EXPECT_EQ(materialPath("Quake", "start", "met14tile"), "/Game/Quake/start/M_met14tile.M_met14tile");
}

#if defined(_WIN32)
// Each platform needs its own absolute path. The expected text is built with generic_string(), so
// the script must hold forward slashes on Windows too.
const fs::path kImages = "C:\\tex";
#else
const fs::path kImages = "/tmp/tex";
#endif

TEST(PythonImportScript, DataFirstThenTheFixedPart) {
    // Two entries have no image path and must vanish from the script, the sky one from SKY as
    // well. The "." in the path of water0 must be normalized away, and its nonzero flags must not
    // put it in SKY.
    const std::vector<ScriptTexture> textures = {{"wall", kImages / "wall.bmp", 0}, {"gone", {}, 0},
                                                 {"water0", kImages / "." / "water0.bmp", 4202496},
                                                 {"sky4", kImages / "sky4.bmp", kPolyFakeBackdrop},
                                                 {"skygone", {}, kPolyFakeBackdrop}};
    const std::string without = pythonImportScript(textures, "Quake", "e1m1", {});
    const std::string data = "FOLDER = \"/Game/Quake/e1m1\"\n"
                             "TEXTURES = [\n"
                             "    (\"wall\", \"" + (kImages / "wall.bmp").generic_string() + "\"),\n"
                             "    (\"water0\", \"" + (kImages / "water0.bmp").generic_string() + "\"),\n"
                             "    (\"sky4\", \"" + (kImages / "sky4.bmp").generic_string() + "\"),\n"
                             "]\n"
                             "SKY = [\"sky4\"]\n"
                             "MAP_FILE = None\n";
    EXPECT_NE(without.find("import unreal\n\n" + data), std::string::npos) << without;
    // One search covers both dropped textures, since "skygone" contains "gone". It scans the whole
    // script, so the fixed part may not use that word either.
    EXPECT_EQ(without.find("gone"), std::string::npos);
    EXPECT_NE(pythonImportScript({}, "Quake", "e1m1", {}).find("]\nSKY = []\nMAP_FILE = None\n"), std::string::npos);
    const std::string with = pythonImportScript(textures, "Quake", "e1m1", kImages / "e1m1.t3d");
    EXPECT_NE(with.find("MAP_FILE = \"" + (kImages / "e1m1.t3d").generic_string() + "\"\n"), std::string::npos);
    // The calls the facts name, each once in the fixed part.
    for (const char* call : {"unreal.AssetImportTask()", "import_asset_tasks(tasks)", "TF_NEAREST", "TMGS_NO_MIPMAPS",
                             "unreal.MaterialFactoryNew()", "MaterialExpressionTextureSample", "MP_BASE_COLOR",
                             "recompile_material(material)", "'MAP IMPORTADD FILE=\"'", "\"MAP REBUILD\"",
                             "BLEND_TRANSLUCENT", "MSM_UNLIT", "MP_EMISSIVE_COLOR"})
        EXPECT_NE(with.find(call), std::string::npos) << call;
}

bool havePython() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

// Binary mode keeps line ends and odd bytes as they are on disk. A file that cannot be opened
// reads as empty text.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names and paths no literal may be ended by: the script compiles, and Python reads back the
// very bytes that went in.
TEST(PythonImportScript, HostileTextCompilesAndReadsBackAsItWas) {
    if (!havePython()) GTEST_SKIP() << "python3 is not on the PATH: the script is not compiled here";
    ScratchDir dir;
    const std::string odd = "a\"b\\c'd\nq\"\"\"\xff\xc3\xa9 \x01";
    const std::vector<ScriptTexture> textures = {{odd, fs::path("/x") / (odd + ".bmp"), 0},
                                                 {"plain", fs::path("/images/plain.bmp"), 0}};
    const fs::path script = dir / "p-import.py";
    {
        // The inner scope closes the stream, so the whole script is on disk before Python opens
        // it.
        std::ofstream out(script, std::ios::binary);
        out << pythonImportScript(textures, "Quake", odd, fs::path("/maps") / (odd + ".t3d"));
    }
    // py_compile checks the syntax without running the script, so the unreal module is not needed.
    ASSERT_EQ(std::system(("python3 -m py_compile '" + script.string() + "'").c_str()), 0) << readText(script);
    // Each value of the data part as the bytes Python makes of it (surrogateescape), in hex.
    const fs::path reader = dir / "read.py";
    {
        std::ofstream out(reader, std::ios::binary);
        // The reader parses the script and evaluates only literals, never running it. It reads .id
        // from the first target of every top-level assignment, so one to an attribute or a tuple
        // there would make it fail. Hex, one value to a line, keeps newlines inside a name from
        // splitting the output.
        out << "import ast, sys\n"
               "tree = ast.parse(open(sys.argv[1], encoding='utf-8').read())\n"
               "def show(v):\n"
               "    print(v.encode('utf-8', 'surrogateescape').hex())\n"
               "for node in tree.body:\n"
               "    if isinstance(node, ast.Assign) and node.targets[0].id in ('FOLDER', 'TEXTURES', 'MAP_FILE'):\n"
               "        value = ast.literal_eval(node.value)\n"
               "        for item in (value if isinstance(value, list) else [value]):\n"
               "            for text in (item if isinstance(item, tuple) else (item,)):\n"
               "                show(text)\n";
    }
    const fs::path shown = dir / "shown.txt";
    ASSERT_EQ(std::system(("python3 '" + reader.string() + "' '" + script.string() + "' > '" + shown.string() + "'").c_str()), 0);
    // Mirrors show() in the reader: two digits a byte, then the newline print adds. The loop
    // variable is unsigned because a signed 0xc3 would widen to ffffffc3 and be cut to "ff" by the
    // three-byte buffer.
    const auto hex = [](const std::string& bytes) {
        std::string out;
        char b[3];
        for (const unsigned char c : bytes) std::snprintf(b, sizeof b, "%02x", c), out += b;
        return out + "\n";
    };
    // The order is that of the assignments in the script: the folder, then name and path of each
    // texture, then the map file.
    EXPECT_EQ(readText(shown), hex("/Game/Quake/" + odd) + hex(odd) + hex("/x/" + odd + ".bmp") + hex("plain") +
                                   hex("/images/plain.bmp") + hex("/maps/" + odd + ".t3d"));
}

}  // namespace
