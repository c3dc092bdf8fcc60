// The floor under a conversion to one file per item: the same bytes written into the same number of files with the
// same syncs and renames as the engine's output (each file under a temporary name, then per batch of 500: write-back
// started, data synced on up to eight threads, renamed without replacing, the folders synced, the record of finished
// files appended and synced, and a checkpoint written, synced, renamed and its folder synced). engine_bench.py sets
// the engine's time beside it. Run: per_item_floor SOURCE TARGET STATE, where SOURCE is a finished output folder,
// TARGET an empty folder on the same file system as the engine wrote to, and STATE the folder the engine kept its
// checkpoint in. It prints the seconds the writing took.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BATCH_FILES = 500;
constexpr std::size_t WRITE_CHUNK = 64 * 1024;
constexpr std::size_t SYNC_THREADS = 8;

struct ItemFile {
    fs::path folder;  // relative to the output folder
    std::string name;
    std::string bytes;
    std::string temp;
};

// Eight threads at a time, as the engine syncs a batch: each takes every eighth file.
template <typename Each>
void in_parallel(std::size_t count, const Each& each) {
    std::vector<std::jthread> threads;
    for (std::size_t first = 0; first < std::min(SYNC_THREADS, count); ++first) {
        threads.emplace_back([&, first] {
            for (std::size_t i = first; i < count; i += SYNC_THREADS) {
                each(i);
            }
        });
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), WRITE_CHUNK));
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

void write_checkpoint(const fs::path& state, std::size_t done) {
    const fs::path temp = state / ".floor-checkpoint.tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string text =
        "{\"nextIndex\":" + std::to_string(done) + ",\"padding\":\"" + std::string(600, 'x') + "\"}\n";
    if (fd < 0 || !write_all(fd, text) || fsync(fd) != 0) {
        fail("checkpoint");
    }
    close(fd);
    if (rename(temp.c_str(), (state / "floor-checkpoint.json").c_str()) != 0) {
        fail("checkpoint rename");
    }
    const int dir = ::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(dir);
    close(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: per_item_floor SOURCE TARGET STATE\n");
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path target = argv[2];
    const fs::path state = argv[3];
    std::vector<ItemFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const fs::path relative = fs::relative(entry.path(), source);
            files.push_back({relative.parent_path(),
                             relative.filename().string(),
                             std::string(std::istreambuf_iterator<char>(in), {}),
                             {}});
        }
    }
    std::sort(files.begin(), files.end(),
              [](const ItemFile& a, const ItemFile& b) { return a.folder / a.name < b.folder / b.name; });
    std::map<fs::path, int> folders;
    for (const auto& file : files) {
        if (!folders.contains(file.folder)) {
            fs::create_directories(target / file.folder);
            folders[file.folder] = ::open((target / file.folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
    }
    fs::create_directories(state);
    const int record = ::open((state / "floor-record").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (record < 0) {
        fail("record");
    }

    const auto started = std::chrono::steady_clock::now();
    for (std::size_t first = 0; first < files.size(); first += BATCH_FILES) {
        const std::size_t count = std::min(BATCH_FILES, files.size() - first);
        ItemFile* batch = files.data() + first;
        for (std::size_t i = 0; i < count; ++i) {
            ItemFile& file = batch[i];
            file.temp = "." + file.name + "." + std::to_string(first + i) + ".part";
            const int fd = openat(folders[file.folder], file.temp.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 || !write_all(fd, file.bytes)) {
                fail(file.name);
            }
            close(fd);
        }
        std::vector<int> opened(count, -1);
        in_parallel(count, [&](std::size_t i) {
            opened[i] = openat(folders[batch[i].folder], batch[i].temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            sync_file_range(opened[i], 0, 0, SYNC_FILE_RANGE_WRITE);
        });
        in_parallel(count, [&](std::size_t i) {
            fdatasync(opened[i]);
            close(opened[i]);
        });
        std::string names;
        std::map<int, bool> touched;
        for (std::size_t i = 0; i < count; ++i) {
            const int folder = folders[batch[i].folder];
            if (renameat2(folder, batch[i].temp.c_str(), folder, batch[i].name.c_str(), RENAME_NOREPLACE) != 0) {
                fail(batch[i].name);
            }
            touched[folder] = true;
            names += (target / batch[i].folder / batch[i].name).string() + "\n";
        }
        for (const auto& [folder, _] : touched) {
            fsync(folder);
        }
        if (!write_all(record, names) || fdatasync(record) != 0) {
            fail("record");
        }
        write_checkpoint(state, first + count);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    std::printf("%.3f\n", elapsed.count());
    return 0;
}
