/*
 * Runs a test body in a forked child without root's rights and carries its text back to the parent
 * through a pipe. As root, the tree is first handed to "nobody" and the child then takes that
 * identity; otherwise the child keeps the caller's. A program the body needs must be copied into
 * the folder before the run, because the hand-over covers only what is there at that moment.
 */
#include "support/UnprivilegedRun.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.hpp"

namespace veradon::test {
namespace {

// Hands the tree to the user and lets it pass through the folders above, up to the sandbox.
bool handOver(const std::filesystem::path& folder, uid_t user, gid_t group, std::string& whyNot) {
    std::error_code error;
    const auto chownOne = [&](const std::filesystem::path& path) {
        // lchown changes a symbolic link itself and not its target, so a link pointing out of the
        // tree hands over nothing outside it.
        if (::lchown(path.c_str(), user, group) != 0) {
            whyNot = "cannot hand " + path.string() + " to nobody: " + std::strerror(errno);
            return false;
        }
        return true;
    };
    if (!chownOne(folder)) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!chownOne(it->path())) return false;
    }
    const auto sandbox = std::filesystem::weakly_canonical(sandboxRoot());
    // Both paths are resolved first so that their lengths compare. With the sandbox at /tmp/s and
    // the folder at /tmp/s/a/b, this opens /tmp/s/a and /tmp/s, then stops at the shorter /tmp.
    // Only the execute bit is added: others may pass through but not list.
    for (auto above = std::filesystem::weakly_canonical(folder).parent_path();
         above.has_relative_path() && above.string().size() >= sandbox.string().size(); above = above.parent_path()) {
        std::filesystem::permissions(above, std::filesystem::perms::others_exec, std::filesystem::perm_options::add,
                                     error);
    }
    return true;
}

} // namespace

std::filesystem::path programReachableFrom(const std::filesystem::path& folder, const std::filesystem::path& program) {
    const auto copy = folder / "programs" / program.filename();
    std::filesystem::create_directories(copy.parent_path());
    // Overwriting lets a test ask for the same program twice. Two programs with the same file name
    // share one copy, the later one winning. A failure here throws.
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    using std::filesystem::perms;
    std::filesystem::permissions(copy, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                           perms::others_exec);
    return copy;
}

UnprivilegedRun runAsOrdinaryUser(const std::filesystem::path& folder, const std::function<std::string()>& body) {
    UnprivilegedRun run;
    uid_t user = ::getuid();
    gid_t group = ::getgid();
    const bool root = ::geteuid() == 0;
    if (root) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || nobody->pw_uid == 0) {
            run.whyNot = "running as root and there is no user \"nobody\" to run the check as";
            return run;
        }
        user = nobody->pw_uid;
        group = nobody->pw_gid;
        if (!handOver(folder, user, group, run.whyNot)) return run;
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        run.whyNot = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        run.whyNot = std::string("fork: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return run;
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string text;
        int status = 0;
        // Groups go first and the user last: once setuid has given up root, the process may no
        // longer change its groups.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) {
            text = std::string("cannot become nobody: ") + std::strerror(errno);
            status = 3;
        } else {
            try {
                text = body();
            } catch (const std::exception& error) {
                text = std::string("the body threw: ") + error.what();
                status = 4;
            }
        }
        // A pipe may take only part of a long text at once, so writing goes on from where the last
        // call stopped.
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t n = ::write(channel[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    // Reading comes before waitpid: a child whose text overfills the pipe blocks until someone
    // reads, and waiting first would hang both. The end is seen only because the parent has closed
    // its own writing end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Output is set here too, so VERADON_OUTPUT_AS_ORDINARY_USER does not skip the test and the
    // caller's check sees the failure. A body throwing "x" exits with 4 and yields "<failed> the
    // body threw: x". A child killed by a signal also ends up here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.whyNot = "the check as an ordinary user failed: " + text;
        run.output = "<failed> " + text;
        return run;
    }
    run.output = std::move(text);
    return run;
}

} // namespace veradon::test
