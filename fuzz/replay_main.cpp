// Replays fuzz inputs through a target's entry point without libFuzzer: every file named on
// the command line, or in the directories named there or in CV_FUZZ_CORPUS.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// A target may check, once every input has run, what the inputs reached: non-zero fails.
extern "C" __attribute__((weak)) int CvFuzzReplayFinished(void);

namespace {

int replayed = 0;

bool replay_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++replayed;
    return true;
}

bool replay(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return replay_file(path);
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(dir)) {
        if (e->d_name[0] != '.')
            names.push_back(path + "/" + e->d_name);
    }
    closedir(dir);
    bool ok = true;
    for (const std::string &name : names)
        ok = replay(name) && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty() && getenv("CV_FUZZ_CORPUS")) {
        std::string list = getenv("CV_FUZZ_CORPUS");
        for (size_t at = 0; at <= list.size();) {
            const size_t end = list.find(':', at);
            paths.push_back(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? list.size() + 1 : end + 1;
        }
    }
    bool ok = !paths.empty();
    for (const std::string &path : paths)
        ok = replay(path) && ok;
    printf("replayed %d inputs\n", replayed);
    if (CvFuzzReplayFinished && CvFuzzReplayFinished() != 0)
        ok = false;
    return ok && replayed > 0 ? 0 : 1;
}
