/*
 * Damages copies of a clip in two ways. One flips bytes inside chosen video packets, which ffprobe
 * locates, and leaves the rest of the file byte for byte the same. The others re-encode the clip
 * through an ffmpeg filter graph, so the file itself is sound and only the pictures between two
 * frame numbers are wrong.
 */
#include "support/DamagedCopyClips.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

struct Packet {
    double time = 0;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
};

// The video packets of `input` with a byte position, from ffprobe's "time,size,position" lines.
std::vector<Packet> videoPackets(const std::filesystem::path& input) {
    // Expects ffprobe in the same folder as the ffmpeg program in use.
    const std::filesystem::path ffprobe = ffmpegProgram().parent_path() / "ffprobe";
    std::vector<Packet> packets;
    std::string listing;
    try {
        const auto output = runProgram(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                 "packet=pts_time,size,pos", "-of", "csv=p=0", input.string()});
        // A failed probe gives an empty list, as does a program that cannot be started; the caller
        // then finds too few packets and returns false.
        if (exitStatus(output.termination) != 0) return packets;
        listing = output.standardOutput;
    } catch (const std::system_error&) {
        return packets;
    }
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, size, position;
        // The fields are read as time, size, position; a line with fewer than three is skipped.
        if (!std::getline(fields, time, ',') || !std::getline(fields, size, ',') || !std::getline(fields, position, ','))
            continue;
        try {
            packets.push_back({std::stod(time), std::stoull(size), std::stoull(position)});
        } catch (const std::exception&) {
            // "N/A" for a packet without a time or position: not one to break.
        }
    }
    return packets;
}

} // namespace

bool makeCopyWithFlippedBytes(const std::filesystem::path& input, const std::filesystem::path& output,
                              double fromSeconds, double toSeconds, int packets, int bytes) {
    if (ffmpegProgram().empty() || packets < 1 || bytes < 1) return false;
    std::vector<Packet> stretch;
    for (const Packet& packet : videoPackets(input)) {
        // The stretch includes its start and excludes its end. The minimum of 32 bytes leaves at
        // least 16 to flip after the 16 that are spared below.
        if (packet.time >= fromSeconds && packet.time < toSeconds && packet.size >= 32) stretch.push_back(packet);
    }
    // Also keeps the step below at 1 or more, so no packet is picked twice.
    if (stretch.size() < static_cast<std::size_t>(packets)) return false;
    // Packets are listed in file order, which differs from display order when a clip has B-frames.
    std::sort(stretch.begin(), stretch.end(), [](const Packet& a, const Packet& b) { return a.time < b.time; });

    std::ifstream in(input, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return false;
    // Evenly spread over the stretch, the first packet of the stretch included.
    const std::size_t step = stretch.size() / static_cast<std::size_t>(packets);
    for (int i = 0; i < packets; ++i) {
        // With 100 packets in the stretch and 8 wanted, the step is 12 and the picks are 0, 12,
        // and so on to 84.
        const Packet& packet = stretch[static_cast<std::size_t>(i) * step];
        const std::uint64_t end = packet.position + packet.size;
        // The damage sits at the packet's end, and its first 16 bytes stay intact. For a 40-byte
        // packet and 100 bytes asked, only the last 24 are flipped.
        const std::uint64_t begin = end - std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), packet.size - 16);
        if (end > data.size()) return false;
        // XOR with a nonzero value changes every byte it touches and keeps the file's length, so
        // the positions of later packets still hold.
        for (std::uint64_t at = begin; at < end; ++at) data[at] = static_cast<char>(data[at] ^ 0x5A);
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return out.good();
}

bool makeCopyWithFrozenStretch(const std::filesystem::path& input, const std::filesystem::path& output, int firstFrame,
                               int lastFrame) {
    const std::string first = std::to_string(firstFrame);
    // The filter takes two inputs: frames first to last of the one are replaced by a frame of the
    // other. Giving the same clip twice repeats its own frame `first` through the stretch.
    return runFfmpeg({"-i", input.string(), "-i", input.string(), "-filter_complex",
                      "[0:v][1:v]freezeframes=first=" + first + ":last=" + std::to_string(lastFrame) + ":replace=" + first,
                      "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p", output.string()});
}

bool makeCopyWithGarbledStretch(const std::filesystem::path& input, const std::filesystem::path& output, int firstFrame,
                                int lastFrame) {
    const std::string first = std::to_string(firstFrame);
    // The frozen picture's lower two thirds are negated and laid back where they came from: at
    // height 240, 160 rows from row 80. The overlay is enabled from first to last, both included;
    // elsewhere, and in the top third throughout, the clip's own moving pictures show.
    return runFfmpeg({"-i", input.string(), "-i", input.string(), "-filter_complex",
                      "[0:v][1:v]freezeframes=first=" + first + ":last=" + std::to_string(lastFrame) + ":replace=" + first +
                          ",crop=iw:ih*2/3:0:ih/3,negate[garbled];[0:v][garbled]overlay=0:H/3:enable='between(n," + first + "," +
                          std::to_string(lastFrame) + ")'",
                      "-c:v", "libx264", "-crf", "23", "-pix_fmt", "yuv420p", output.string()});
}

} // namespace veradon::test
