// Runs saved inputs through a fuzz target's entry point once each, without libFuzzer:
//   <target>_fuzz_replay DIR_OR_FILE... [--optional DIR]...
// Every regular file of a directory is an input, in name order. A directory given with
// --optional may be missing (a target without regressions yet); any other must exist
// and hold at least one input, so a wrong path cannot pass by replaying nothing.
// A failed check in the target aborts the process, which fails the test.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace fs = std::filesystem;

namespace
{
bool collect (const fs::path& path, bool optional, std::vector<fs::path>& inputs)
{
    std::error_code error;
    if (fs::is_regular_file (path, error))
    {
        inputs.push_back (path);
        return true;
    }
    if (! fs::is_directory (path, error))
    {
        if (optional)
            return true;
        std::fprintf (stderr, "replay: %s is neither a file nor a directory\n", path.c_str());
        return false;
    }

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator (path))
        if (entry.is_regular_file())
            files.push_back (entry.path());
    std::sort (files.begin(), files.end());

    if (files.empty() && ! optional)
    {
        std::fprintf (stderr, "replay: %s holds no inputs\n", path.c_str());
        return false;
    }
    inputs.insert (inputs.end(), files.begin(), files.end());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<fs::path> inputs;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--optional" && i + 1 < argc)
            ok = collect (argv[++i], true, inputs) && ok;
        else
            ok = collect (arg, false, inputs) && ok;
    }
    if (! ok || inputs.empty())
    {
        std::fprintf (stderr, "usage: %s DIR_OR_FILE... [--optional DIR]...\n", argv[0]);
        return 2;
    }

    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    for (const auto& path : inputs)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (! in.good() && ! in.eof())
        {
            std::fprintf (stderr, "replay: cannot read %s\n", path.c_str());
            return 1;
        }
        std::fprintf (stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        // A copy of exactly the input's size, so an overread is caught by a sanitizer.
        std::vector<uint8_t> data (bytes.begin(), bytes.end());
        LLVMFuzzerTestOneInput (data.empty() ? nullptr : data.data(), data.size());
    }

    std::printf ("replayed %zu inputs, all passed\n", inputs.size());
    return 0;
}
