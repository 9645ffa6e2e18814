// scan-cost-bench: where a whole scan's time and memory go, as ratios to what the work needs at least.
//
//   scan-cost-bench VERADON-SCAN LIBRARY
//
// Over the videos in LIBRARY (made by bench/scan-cost-bench.sh) it prints, in one table:
// - the main window's CPU for a cold scan (the real model and the main window's views, drawn
//   offscreen by the software renderer) against `veradon-scan`'s CPU for the same cold scan, and
//   the frames the window drew meanwhile;
// - with an X display (DISPLAY set; bench/scan-cost-bench.sh starts Xvfb and an accessibility bus
//   when it can), the same for the application's own main window as a user runs it: a process of
//   its own on the display with the accessibility bridge on and the scene graph Qt picks there (on
//   Xvfb, OpenGL drawn by Mesa on the CPU), and the frames it drew a second while it scanned;
// - `veradon-scan`'s cold CPU against the decode floor: the libav back end fingerprinting every
//   video it decoded once, one call per file, with the largest sample set it asked for; and
//   against the staged passes: the back end making the scan's probe, fast and verification passes
//   over the same files in the scan's order, which tells the decoding the stages repeat from the
//   rest of the scan's work;
// - a warm `veradon-scan` (nothing changed) in milliseconds a file against its floor: walking the
//   library and reading each file's stored state;
// - the database's bytes a video after the cold scan;
// - the window's resident memory a second after its cold scan and after each of three cached
//   rescans, with the bytes malloc reports in use and the resident memory after a further
//   malloc_trim (what the allocator still kept).

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "app/session/ScanViewModel.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/model/fingerprint/VisualFingerprintMode.hpp"
#include "core/model/library/LibraryFileStatus.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "shell/launch/ApplicationShell.hpp"
#include "shell/launch/ShellSetup.hpp"
#include "shell/windows/WindowManager.hpp"

namespace fs = std::filesystem;
using namespace veradon;

namespace {

double cpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCPU() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

struct ChildRun {
    double wall = 0;
    double cpu = 0;
    std::string log; // standard error
};

// Runs `veradon-scan` over the library with the container, standard output discarded.
ChildRun runScan(const fs::path& program, const fs::path& container, const fs::path& library) {
    const fs::path log = container / "scan.log";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::FILE* out = std::freopen("/dev/null", "w", stdout);
        std::FILE* err = std::freopen(log.c_str(), "w", stderr);
        if (!out || !err) ::_exit(127);
        ::execl(program.c_str(), program.c_str(), "--precision", "allVisual", "--container", container.c_str(),
                library.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    ChildRun run{secondsSince(start), cpuSeconds(usage), {}};
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    run.log = text.str();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << program << " failed:\n" << run.log;
        std::exit(1);
    }
    return run;
}

// The number after `key=` in the summary line.
double summaryFigure(const std::string& log, const std::string& key) {
    const auto line = log.rfind("summary ");
    const auto at = line == std::string::npos ? line : log.find(" " + key + "=", line);
    if (at == std::string::npos) return 0;
    return std::atof(log.c_str() + at + key.size() + 2);
}

std::vector<fs::path> videoFiles(const fs::path& library) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(library)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

std::uintmax_t databaseBytes(const fs::path& container) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(container)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.starts_with("fingerprints.sqlite")) bytes += entry.file_size();
    }
    return bytes;
}

fs::path databaseIn(const fs::path& container) {
    for (const auto& entry : fs::recursive_directory_iterator(container)) {
        if (entry.path().filename() == "fingerprints.sqlite") return entry.path();
    }
    std::cerr << "no database in " << container << "\n";
    std::exit(1);
}

// Walks the library and reads each file's stored state: what a rescan of an unchanged library must do.
double warmFloorSeconds(const fs::path& database, const fs::path& library) {
    FingerprintStore store(database);
    const auto start = std::chrono::steady_clock::now();
    std::size_t known = 0;
    for (const auto& file : videoFiles(library)) known += store.cachedState(FileURL::fromPath(file)).has_value();
    const double seconds = secondsSince(start);
    if (known == 0) std::cerr << "warning: no file had a stored state\n";
    return seconds;
}

// A file the cold scan decoded, with the largest sample set it asked for.
struct DecodedFile {
    FileURL url;
    VisualFingerprintMode deepest = VisualFingerprintMode::probe;
};

// The files the cold scan decoded: those it stored frames for, with the size of what it stored, and
// those its probe found too dark, which store none.
std::vector<DecodedFile> decodedFiles(const fs::path& database, const fs::path& library) {
    FingerprintStore store(database);
    std::vector<DecodedFile> files;
    for (const auto& file : videoFiles(library)) {
        const FileURL url = FileURL::fromPath(file);
        const auto asset = store.cachedAsset(url);
        if (!asset) continue;
        if (asset->libraryStatus == LibraryFileStatus::tooDark) {
            files.push_back({url, VisualFingerprintMode::probe});
        } else if (asset->fastFingerprint.requestedSamples > 0) {
            files.push_back({url, asset->verificationFingerprint ? VisualFingerprintMode::verification
                                  : asset->fastFingerprint.requestedSamples > 5 ? VisualFingerprintMode::fast
                                                                                 : VisualFingerprintMode::probe});
        }
    }
    return files;
}

// The decode floor: every decoded file fingerprinted once, with its largest sample set.
double decodeFloorCPU(const std::vector<DecodedFile>& files) {
    VisualFingerprintExtractor extractor;
    const double before = processCPU();
    for (const auto& file : files) {
        try {
            (void)extractor.fingerprint(file.url, file.deepest, std::nullopt);
        } catch (const std::exception&) {
            // a damaged file costs what its attempt cost
        }
    }
    return processCPU() - before;
}

// The back end making the scan's own visual passes over the same files, stage after stage as the
// scan makes them and with the scan's memory for upcoming samples: every decoded file probed, then
// the ones with a larger sample set fingerprinted again reusing their probe, then the verified ones
// reusing their fast fingerprint. What the scan costs beyond this is the rest of its work; what this
// costs beyond the decode floor is the decoding the stages repeat.
double stagedPassesCPU(const std::vector<DecodedFile>& files) {
    const auto extractor = VideoContentExtractorFactory::make(std::nullopt);
    std::vector<std::optional<VisualFingerprint>> last(files.size());
    const auto pass = [&](VisualFingerprintMode mode) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            // A later pass only where the scan made it and the pass before gave frames.
            if (files[i].deepest < mode || (mode != VisualFingerprintMode::probe && !last[i])) continue;
            try {
                last[i] = extractor->fingerprint(files[i].url, mode, last[i]);
            } catch (const std::exception&) {
                last[i].reset(); // a damaged file costs what its attempt cost
            }
        }
    };
    const double before = processCPU();
    for (const auto mode : {VisualFingerprintMode::probe, VisualFingerprintMode::fast, VisualFingerprintMode::verification}) {
        pass(mode);
    }
    return processCPU() - before;
}

std::int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::atoll(line.c_str() + 6) * 1024;
    }
    return 0;
}

struct WindowScan {
    double cpu = 0;
    double wall = 0;
    int frames = 0;
    int publishes = 0; // progress and group list changes the views were told of
    std::int64_t resident = 0;
    std::size_t inUse = 0;
    std::int64_t residentAfterTrim = 0; // after a further malloc_trim here: what was still kept
};

WindowScan scanInWindow(ScanViewModel& model, QQuickWindow& window, const std::function<void()>& start) {
    int frames = 0;
    int publishes = 0;
    const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const auto progressCounting = QObject::connect(&model, &ScanViewModel::progressChanged, [&] { ++publishes; });
    const auto groupCounting = QObject::connect(&model, &ScanViewModel::groupsChanged, [&] { ++publishes; });
    QEventLoop loop;
    const auto finished = QObject::connect(&model, &ScanViewModel::scanStateChanged, [&] {
        if (!model.isScanning()) loop.quit();
    });
    const double cpuBefore = processCPU();
    const auto wallStart = std::chrono::steady_clock::now();
    start();
    if (model.isScanning()) loop.exec();
    WindowScan scan{processCPU() - cpuBefore, secondsSince(wallStart), frames, publishes, 0, 0, 0};
    QObject::disconnect(counting);
    QObject::disconnect(progressCounting);
    QObject::disconnect(groupCounting);
    QObject::disconnect(finished);
    // The window shows the scan's outcome (and the scan's thread ends) before the memory is read.
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    scan.resident = residentBytes();
    scan.inUse = mallinfo2().uordblks;
    ::malloc_trim(0);
    scan.residentAfterTrim = residentBytes();
    return scan;
}

std::string mib(std::int64_t bytes) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1024.0 * 1024.0) << " MiB";
    return out.str();
}

// HOME, the XDG folders and TMPDIR in folders of their own under `root`.
void sandbox(const fs::path& root) {
    for (const auto& [variable, folder] : {std::pair{"HOME", ""}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},
                                           {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}}) {
        fs::create_directories(root / folder);
        ::setenv(variable, (root / folder).c_str(), 1);
    }
    fs::permissions(root / "runtime", fs::perms::owner_all);
}

// The application's main window in this process, on the X display with the accessibility bridge
// on, scans the library cold once; prints "CPU WALL FRAMES" of that scan on standard output.
int realWindowScan(int argc, char** argv, const fs::path& root, const fs::path& library) {
    sandbox(root);
    // The scene graph a user gets on this display (QT_QUICK_BACKEND=software asks for the software one).
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ::setenv("QT_ACCESSIBILITY", "1", 1);
    ::setenv("NO_AT_BRIDGE", "0", 1);
    ::setenv("VERADON_REDUCE_MOTION", "0", 1);
    shell::prepareProcess();
    QGuiApplication application(argc, argv);
    // As the application does: the background work ends (and is joined) after the windows and
    // before the application object.
    const BackgroundActivity::JoinAtScopeEnd joinBackgroundWork;
    shell::prepareApplication(application);
    QQmlEngine engine;
    shell::prepareEngine(engine);
    shell::ApplicationShell app(engine, {});
    app.start(LaunchRequest{});
    const auto windows = app.windows().mainWindows();
    ScanViewModel* model = windows.empty() ? nullptr : app.windows().modelOf(windows.front());
    if (!model) {
        std::cerr << "the main window did not open\n";
        return 1;
    }
    QQuickWindow& window = *windows.front();
    // The window is on the display and drawn before the scan starts.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const WindowScan scan = scanInWindow(*model, window, [&] {
        model->addDroppedFolders({FileURL::fromPath(library, true)});
        if (!model->isScanning()) model->startScan();
    });
    std::cout << scan.cpu << " " << scan.wall << " " << scan.frames << " " << scan.publishes << std::endl;
    return 0;
}

// Runs this program's real-window scan in a process of its own; nothing when it fails.
std::optional<WindowScan> runRealWindowScan(const fs::path& self, const fs::path& root, const fs::path& library) {
    fs::create_directories(root);
    const fs::path out = root / "real-window.out";
    const fs::path log = root / "real-window.log";
    const pid_t child = ::fork();
    if (child == 0) {
        std::FILE* o = std::freopen(out.c_str(), "w", stdout);
        std::FILE* e = std::freopen(log.c_str(), "w", stderr);
        if (!o || !e) ::_exit(127);
        ::execl(self.c_str(), self.c_str(), "--real-window", root.c_str(), library.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited == -1 && errno == EINTR); // a signal before the window's scan ended
    WindowScan scan;
    std::ifstream in(out);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !(in >> scan.cpu >> scan.wall >> scan.frames >> scan.publishes)) {
        std::ifstream text(log);
        std::cerr << "the real window's scan failed (status " << status << "):\n" << text.rdbuf() << "\n";
        return std::nullopt;
    }
    return scan;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--real-window") return realWindowScan(argc, argv, argv[2], argv[3]);
    if (argc != 3) {
        std::cerr << "usage: scan-cost-bench VERADON-SCAN LIBRARY\n";
        return 2;
    }
    const fs::path scanProgram = fs::absolute(argv[1]);
    const fs::path library = fs::absolute(argv[2]);
    std::string pattern = (fs::temp_directory_path() / "veradon-scan-cost-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path container = root / "container";
    fs::create_directories(container);

    // veradon-scan, cold then warm, over one container.
    const ChildRun cold = runScan(scanProgram, container, library);
    const ChildRun warm = runScan(scanProgram, container, library);
    const double videos = summaryFigure(cold.log, "videos");
    if (videos < 1) {
        std::cerr << "the scan found no videos in " << library << "\n" << cold.log;
        return 1;
    }
    const fs::path database = databaseIn(container);
    const std::uintmax_t bytes = databaseBytes(container);
    const double warmFloor = warmFloorSeconds(database, library);
    const std::vector<DecodedFile> decoded = decodedFiles(database, library);
    const double decodeFloor = decodeFloorCPU(decoded);
    const double stagedPasses = stagedPassesCPU(decoded);

    // The application's own window on the X display, when there is one, in a sandbox of its own.
    std::optional<WindowScan> realWindow;
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        realWindow = runRealWindowScan(fs::read_symlink("/proc/self/exe"), root / "real-window", library);
    }

    // The window: the real model and the main window's views, in a sandbox of their own.
    sandbox(root / "window");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veradon-bench", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    ::setenv("VERADON_REDUCE_MOTION", "0", 1);
    shell::prepareProcess();
    QGuiApplication application(argc, argv);
    shell::prepareApplication(application);
    std::vector<WindowScan> windowScans;
    {
        ScanViewModelEnvironment environment;
        environment.testMode = true;
        ScanViewModel model(ScanViewModelRole::windowSession, false, std::nullopt, environment);
        QQmlEngine engine;
        shell::prepareEngine(engine);
        QQuickWindow window;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/veradon/ContentView.qml")));
        std::unique_ptr<QObject> content(component.createWithInitialProperties({{"viewModel", QVariant::fromValue(&model)}}));
        if (!content) {
            std::cerr << component.errorString().toStdString() << "\n";
            return 1;
        }
        auto* item = qobject_cast<QQuickItem*>(content.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1280, 820));
        window.resize(1280, 820);
        window.show();
        windowScans.push_back(scanInWindow(model, window, [&] {
            model.addDroppedFolders({FileURL::fromPath(library, true)});
            if (!model.isScanning()) model.startScan();
        }));
        for (int rescan = 0; rescan < 3; ++rescan) {
            windowScans.push_back(scanInWindow(model, window, [&] { model.startScan(); }));
        }
    }

    const double videoCount = videos;
    std::cout << std::fixed;
    std::cout << "videos                                   " << std::setprecision(0) << videoCount << "\n";
    std::cout << std::setprecision(2);
    std::cout << "cold: window CPU / veradon-scan CPU       " << windowScans[0].cpu / cold.cpu << "  ("
              << windowScans[0].cpu << " s / " << cold.cpu << " s; " << windowScans[0].frames << " frames in "
              << windowScans[0].wall << " s, veradon-scan " << cold.wall << " s)\n";
    if (realWindow) {
        std::cout << "cold: real window CPU / veradon-scan CPU  " << realWindow->cpu / cold.cpu << "  (" << realWindow->cpu
                  << " s / " << cold.cpu << " s; X display, accessibility bridge on; " << realWindow->frames
                  << " frames in " << realWindow->wall << " s)\n";
    } else {
        std::cout << "cold: real window CPU / veradon-scan CPU  -  (no X display: DISPLAY is not set)\n";
    }
    std::cout << "cold: frames a second while scanning      " << std::setprecision(1)
              << windowScans[0].frames / windowScans[0].wall << " offscreen";
    if (realWindow) std::cout << ", " << realWindow->frames / realWindow->wall << " real window";
    std::cout << "\n";
    std::cout << "cold: publishes a second while scanning   " << windowScans[0].publishes / windowScans[0].wall
              << " offscreen";
    if (realWindow) std::cout << ", " << realWindow->publishes / realWindow->wall << " real window";
    std::cout << "  (progress and group list changes)\n" << std::setprecision(2);
    std::cout << "cold: veradon-scan CPU / decode floor     " << cold.cpu / decodeFloor << "  (" << cold.cpu
              << " s / " << decodeFloor << " s)\n";
    std::cout << "cold: veradon-scan CPU / staged passes    " << cold.cpu / stagedPasses << "  (" << cold.cpu << " s / "
              << stagedPasses << " s)\n";
    std::cout << "cold: staged passes / decode floor        " << stagedPasses / decodeFloor << "\n";
    std::cout << std::setprecision(3);
    std::cout << "warm: veradon-scan ms a file / floor      " << warm.wall * 1000 / videoCount << " / "
              << warmFloor * 1000 / videoCount << " = " << std::setprecision(1) << warm.wall / warmFloor << "  (CPU "
              << std::setprecision(2) << warm.cpu << " s)\n";
    std::cout << "warm: window ms a file (3 rescans)        ";
    for (std::size_t scan = 1; scan < windowScans.size(); ++scan) {
        std::cout << std::setprecision(3) << windowScans[scan].wall * 1000 / videoCount << " ";
    }
    std::cout << "(frames: ";
    for (std::size_t scan = 1; scan < windowScans.size(); ++scan) std::cout << windowScans[scan].frames << " ";
    std::cout << ")\n";
    std::cout << "database bytes a video                    " << std::setprecision(0)
              << static_cast<double>(bytes) / videoCount << "\n";
    for (std::size_t scan = 0; scan < windowScans.size(); ++scan) {
        std::cout << (scan == 0 ? std::string("window RSS after the cold scan            ")
                                : "window RSS after rescan " + std::to_string(scan) + "                 ")
                  << mib(windowScans[scan].resident) << " (in use "
                  << mib(static_cast<std::int64_t>(windowScans[scan].inUse)) << "; after a further trim "
                  << mib(windowScans[scan].residentAfterTrim) << ")\n";
    }
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}
