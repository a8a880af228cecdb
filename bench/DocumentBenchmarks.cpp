// The editor's save as it runs after every burst of edits: the locked read,
// the three-way merge with an agent's write, and the atomic write; and the
// render key the canvas makes for every picture it asks for.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Document/LockedSave.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kelto;

// A copy of the sample package in a temporary folder, with the lock files
// there too.
struct ScratchPackage {
    ScratchPackage() {
        std::string pattern = (fs::temp_directory_path() / "kelto-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        root = folder / "Sample.kelto";
        FileProjectStore(root).create(FileProjectStore(KELTO_SAMPLE_PACKAGE).load());
    }
    ~ScratchPackage() { fs::remove_all(folder); }
    fs::path folder;
    fs::path root;
};

class NoDialogs : public app::UiHooks {
public:
    std::optional<fs::path> chooseFile(const app::FileRequest&) override { return std::nullopt; }
    std::size_t ask(const app::Question&) override { return 0; }
    void alert(const std::string&, const std::string&) override {}
    bool reveal(const fs::path&) override { return true; }
};

class StillTime : public app::Runtime {
public:
    ActivityTime now() const override { return {}; }
    app::PendingCallHandle after(double, Job) override { return nullptr; }
    void post(Job call) override { call(); }
    void background(Job job, Job done) override {
        job();
        done();
    }
};

void SaveMergingAnAgentsWrite(benchmark::State& state) {
    const ScratchPackage package;
    const FileProjectStore store(package.root);
    const Project synced = store.load();
    Project ours = synced;
    ours.slides.front().headline.values["en-US"] = "Ours";
    Project theirs = synced;
    theirs.slides.back().headline.values["en-US"] = "Theirs";
    for (auto _ : state) {
        store.withLock([&] { store.save(theirs); });
        const app::SaveOutcome outcome = app::saveLocked(
            {.store = store, .project = ours, .synced = synced, .lastWritten = std::nullopt});
        benchmark::DoNotOptimize(outcome.bytes);
    }
}
BENCHMARK(SaveMergingAnAgentsWrite)->Unit(benchmark::kMillisecond);

void RenderKeyOfASlide(benchmark::State& state) {
    const ScratchPackage package;
    StillTime runtime;
    NoDialogs dialogs;
    const auto model = app::ProjectModel::open(package.root, runtime, dialogs);
    const Slide slide = model->project().slides.front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->renderKey(slide, std::nullopt, std::nullopt, 0.5));
    }
}
BENCHMARK(RenderKeyOfASlide)->Unit(benchmark::kMicrosecond);

}  // namespace
