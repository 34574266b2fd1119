/*
 * Stores records in a directory of append-only segment files and hands them out in index order,
 * picking up after a restart where acknowledgement left off. A segment is named after the index of
 * its first record, and its `end` is one past its last. Append writes at the tail, Next moves a
 * cursor forward through the segments, and Acknowledge raises acked_, the first index not yet
 * done, and deletes finished segments. Sync flushes appended data and stores acked_ in the file
 * "acked". When the byte limit is passed, whole segments are dropped from the old end.
 */
#include "gateway/spool/spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "gateway/spool/spool_record.h"

namespace velmora::gateway::spool {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kAckedMagic = 0x41514D56;  // "VMQA"

// Twenty digits hold the largest 64-bit index, and the zero padding makes every name 24 characters
// long, which Recover checks for: 42 becomes 00000000000000000042.seg.
std::string SegmentName(std::uint64_t first) {
    char name[32];
    std::snprintf(name, sizeof name, "%020llu.seg", static_cast<unsigned long long>(first));
    return name;
}

// Reads errno, so it has to run before another call can overwrite it; Append builds its message
// ahead of ftruncate for that reason.
std::string SystemError(const std::string& what, const std::string& path) {
    return "spool: " + what + " " + path + ": " + std::strerror(errno);
}

// Reads exactly count bytes at offset; false when the file ends first.
bool ReadAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (count > 0) {
        const ssize_t got = pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// write() may take only part of the data, hence the loop. On false, some bytes may already be in
// the file, and the caller has to deal with them.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void PutLe(unsigned char* into, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        into[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLe(const unsigned char* from, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | from[i];
    return value;
}

}  // namespace

// A segment gets an eighth of the limit, kept between 4096 bytes and 64 MiB, because space is
// freed a whole segment at a time. A limit of 1000000 gives 125000; one of 16000 would give 2000
// and is raised to 4096.
Spool::Spool(const std::string& dir, std::uint64_t max_bytes, const std::string& owner)
    : dir_(dir),
      max_bytes_(max_bytes),
      segment_bytes_(std::clamp<std::uint64_t>(max_bytes / 8, 4096, 64ull * 1024 * 1024)) {
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error) throw SpoolError("spool: cannot create " + dir_ + ": " + error.message());
    const std::string lock_path = dir_ + "/lock";
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) throw SpoolError(SystemError("cannot open", lock_path));
    // LOCK_NB makes a second opener fail at once instead of waiting. The kernel releases the lock
    // when its descriptor goes, even after a crash, so a leftover lock file blocks nobody.
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        close(lock_fd_);
        throw SpoolError("spool: " + dir_ +
                         " is in use by another process; give each gateway and each output "
                         "its own " +
                         owner + " directory");
    }
    try {
        Recover();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the lock is
        // released here.
        close(lock_fd_);
        throw;
    }
}

Spool::~Spool() {
    try {
        Sync();
    } catch (const SpoolError&) {
        // The records stay on disk; the next opening recovers them.
    }
    CloseReader();
    if (append_fd_ >= 0) close(append_fd_);
    // Closed last, so no other process can take the directory while this one still has its files
    // open.
    close(lock_fd_);
}

// Rebuilds the state in a fixed order: acked_ is loaded first because ScanSegment compares it with
// each index to find where reading resumes.
void Spool::Recover() {
    bool have_acked = false;
    if (const int fd = open((dir_ + "/acked").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        unsigned char bytes[16];
        // Layout: 8 bytes of index, 4 of CRC over that index, 4 of magic. A short or damaged file
        // is treated as absent.
        if (ReadAt(fd, bytes, sizeof bytes, 0) && GetLe(bytes + 12, 4) == kAckedMagic &&
            Crc32(std::string_view(reinterpret_cast<char*>(bytes), 8)) == GetLe(bytes + 8, 4)) {
            acked_ = GetLe(bytes, 8);
            have_acked = true;
        }
        close(fd);
    }

    std::vector<std::uint64_t> firsts;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 24 && name.substr(20) == ".seg" &&
            std::all_of(name.begin(), name.begin() + 20,
                        [](char c) { return c >= '0' && c <= '9'; })) {
            firsts.push_back(std::stoull(name.substr(0, 20)));
        }
    }
    // Directory order is unspecified, while the later steps need the oldest segment at the front
    // and the newest at the back.
    std::sort(firsts.begin(), firsts.end());
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        Segment segment;
        segment.first = firsts[i];
        segment.path = dir_ + "/" + SegmentName(firsts[i]);
        ScanSegment(segment, i + 1 == firsts.size());
        segments_.push_back(segment);
    }

    if (!segments_.empty()) {
        // Without a readable "acked", everything still on disk is sent again.
        if (!have_acked || acked_ < segments_.front().first) acked_ = segments_.front().first;
        next_index_ = segments_.back().end;
    }
    // Keeps indexes from being reused when acked_ is past what is on disk: with acked_ 50 and the
    // last segment ending at 48, the next record gets 50.
    next_index_ = std::max(next_index_, acked_);
    acked_ = std::min(acked_, next_index_);
    recovered_ = next_index_ - acked_;
    for (const auto& segment : segments_)
        bytes_ += segment.bytes;

    // The cursor starts at the first unacknowledged record.
    cursor_ = {segments_.empty() ? next_index_ : segments_.back().first,
               segments_.empty() ? 0 : segments_.back().bytes, next_index_};
    // Finds the first segment with unacknowledged records. With segments 0-99 and 100-179 and
    // acked_ 120, the cursor goes into the second one, at the offset where record 120 begins.
    for (const auto& segment : segments_) {
        if (acked_ < segment.end) {
            cursor_ = {segment.first, acked_ >= segment.first ? resume_offset_ : 0,
                       std::max(acked_, segment.first)};
            break;
        }
    }
    DeleteDoneSegments();
    WriteAcked();
}

// Reads from the start and stops at the first record that is short, damaged or out of sequence;
// `end` and `bytes` then describe only the whole records before it. If these end at byte 940 of a
// 1000-byte file, 60 is added to cut_bytes_.
void Spool::ScanSegment(Segment& segment, bool newest) {
    const int fd = open(segment.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SpoolError(SystemError("cannot read", segment.path));
    std::uint64_t offset = 0;
    std::uint64_t index = segment.first;
    std::string payload;
    for (;;) {
        unsigned char bytes[kRecordHeaderBytes];
        if (!ReadAt(fd, bytes, sizeof bytes, offset)) break;
        const auto header = DecodeHeader(bytes);
        if (!header || header->index != index) break;
        payload.resize(header->payload_bytes);
        if (!ReadAt(fd, payload.data(), payload.size(), offset + kRecordHeaderBytes)) break;
        if (!DecodePayload(*header, payload)) break;
        if (index == acked_) resume_offset_ = offset;
        offset += kRecordHeaderBytes + header->payload_bytes;
        ++index;
    }
    const auto size = static_cast<std::uint64_t>(lseek(fd, 0, SEEK_END));
    close(fd);
    segment.end = index;
    segment.bytes = offset;
    if (size > offset) {
        cut_bytes_ += size - offset;
        // A torn write at the end of the newest segment is cut off, so appends go on from the
        // last whole record; an older segment keeps its bytes (nothing is appended to it).
        if (newest && truncate(segment.path.c_str(), static_cast<off_t>(offset)) != 0) {
            throw SpoolError(SystemError("cannot cut the torn end of", segment.path));
        }
    }
}

// Returns segments_.size() when no segment starts at `first`.
std::size_t Spool::Find(std::uint64_t first) const {
    std::size_t at = 0;
    while (at < segments_.size() && segments_[at].first != first)
        ++at;
    return at;
}

void Spool::StartSegment() {
    if (append_fd_ >= 0) {
        // Flushed before closing, since Sync reaches only the segment that is open for appending.
        if (unsynced_) fdatasync(append_fd_);
        close(append_fd_);
        append_fd_ = -1;
    }
    // The newest segment is reused only if it is empty and already named for next_index_. An empty
    // one with another name is removed, because the name has to equal the index of the first
    // record.
    if (segments_.empty() || segments_.back().bytes > 0 || segments_.back().first != next_index_) {
        if (!segments_.empty() && segments_.back().bytes == 0) {
            unlink(segments_.back().path.c_str());
            segments_.pop_back();
        }
        Segment segment;
        segment.first = segment.end = next_index_;
        segment.path = dir_ + "/" + SegmentName(next_index_);
        segments_.push_back(segment);
    }
    append_fd_ =
        open(segments_.back().path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (append_fd_ < 0) throw SpoolError(SystemError("cannot write", segments_.back().path));
}

// Returns how many records not yet handed out were dropped to get back under the limit.
// next_index_ advances only after a complete write, so a failed append uses up no index.
std::uint64_t Spool::Append(const Record& item) {
    const std::string record = EncodeRecord(item, next_index_);
    // A record larger than segment_bytes_ is still accepted: it goes into an empty segment, which
    // the size test does not apply to.
    if (append_fd_ < 0 ||
        (segments_.back().bytes > 0 && segments_.back().bytes + record.size() > segment_bytes_)) {
        StartSegment();
    }
    Segment& segment = segments_.back();
    if (!WriteAll(append_fd_, record)) {
        const std::string message = SystemError("cannot write", segment.path);
        // Leave no partial record behind for the next append to follow.
        if (ftruncate(append_fd_, static_cast<off_t>(segment.bytes)) != 0) {
            close(append_fd_);
            append_fd_ = -1;
        }
        throw SpoolError(message);
    }
    segment.bytes += record.size();
    segment.end = ++next_index_;
    bytes_ += record.size();
    unsynced_ = true;
    const std::uint64_t before = dropped_;
    // The newest segment is never dropped, so the total can stay above max_bytes_ when it alone is
    // larger.
    while (bytes_ > max_bytes_ && segments_.size() > 1)
        DropOldest();
    return dropped_ - before;
}

// Needs at least two segments, which Append's loop ensures. With the oldest holding 0-99 and the
// cursor at 40, dropped_ grows by 60 and the cursor moves to record 100.
void Spool::DropOldest() {
    const Segment oldest = segments_.front();
    if (cursor_.index < oldest.end) {
        // Records already handed out may still be acknowledged; the unsent ones are lost.
        dropped_ += oldest.end - std::max(cursor_.index, oldest.first);
        cursor_ = {segments_[1].first, 0, segments_[1].first};
    }
    // The records are gone from disk, so they count as done from here on.
    acked_ = std::max(acked_, oldest.end);
    if (read_fd_ >= 0 && read_fd_first_ == oldest.first) CloseReader();
    unlink(oldest.path.c_str());
    bytes_ -= oldest.bytes;
    segments_.pop_front();
}

// Returns false when nothing is left to hand out. Moving the cursor does not acknowledge anything:
// records not acknowledged before a restart are handed out again if still on disk.
bool Spool::Next(Record& record, std::uint64_t& index) {
    while (cursor_.index < next_index_) {
        std::size_t at = Find(cursor_.segment);
        // Happens when DeleteDoneSegments has removed a segment that the cursor had read to its
        // end.
        if (at == segments_.size()) {
            // Its segment is gone: go on at the first record still on disk after the cursor.
            at = 0;
            while (at < segments_.size() && segments_[at].end <= cursor_.index)
                ++at;
            if (at == segments_.size()) return false;
            cursor_ = {segments_[at].first, 0, segments_[at].first};
        }
        Segment* segment = &segments_[at];
        if (cursor_.offset >= segment->bytes) {
            if (at + 1 == segments_.size()) return false;
            cursor_ = {segments_[at + 1].first, 0, segments_[at + 1].first};
            continue;
        }
        // The descriptor stays open between calls and is replaced only when the cursor enters
        // another segment.
        if (read_fd_ < 0 || read_fd_first_ != segment->first) {
            CloseReader();
            read_fd_ = open(segment->path.c_str(), O_RDONLY | O_CLOEXEC);
            if (read_fd_ < 0) throw SpoolError(SystemError("cannot read", segment->path));
            read_fd_first_ = segment->first;
        }
        unsigned char bytes[kRecordHeaderBytes];
        std::optional<RecordHeader> header;
        std::string payload;
        std::optional<Record> decoded;
        if (ReadAt(read_fd_, bytes, sizeof bytes, cursor_.offset) &&
            (header = DecodeHeader(bytes))) {
            payload.resize(header->payload_bytes);
            if (ReadAt(read_fd_, payload.data(), payload.size(),
                       cursor_.offset + kRecordHeaderBytes)) {
                decoded = DecodePayload(*header, payload);
            }
        }
        if (!decoded) {
            // Spoiled on disk after it was written: the rest of the segment cannot be trusted.
            cut_bytes_ += segment->bytes - cursor_.offset;
            cursor_.offset = segment->bytes;
            // Jumping to the segment's end skips its remaining indexes, so the loop goes on with
            // the next segment.
            cursor_.index = segment->end;
            continue;
        }
        cursor_.offset += kRecordHeaderBytes + header->payload_bytes;
        cursor_.index = header->index + 1;
        index = header->index;
        record = std::move(*decoded);
        return true;
    }
    return false;
}

// `index` is exclusive: 8 acknowledges everything up to record 7. Lower values than before change
// nothing, and higher ones are capped at next_index_. The file "acked" is not touched until Sync.
void Spool::Acknowledge(std::uint64_t index) {
    acked_ = std::max(acked_, std::min(index, next_index_));
    DeleteDoneSegments();
}

void Spool::DeleteDoneSegments() {
    // Every segment but the newest (still appended to) goes once all its records are done.
    while (segments_.size() > 1 && segments_.front().end <= acked_ &&
           segments_.front().end <= cursor_.index) {
        if (read_fd_ >= 0 && read_fd_first_ == segments_.front().first) CloseReader();
        unlink(segments_.front().path.c_str());
        bytes_ -= segments_.front().bytes;
        segments_.pop_front();
    }
}

// Records are flushed before the acknowledged index is stored. After a crash, acknowledgements
// made since the last Sync may be forgotten and their records sent again.
void Spool::Sync() {
    if (unsynced_ && append_fd_ >= 0) {
        fdatasync(append_fd_);
        unsynced_ = false;
    }
    if (acked_ != acked_written_) WriteAcked();
}

void Spool::WriteAcked() {
    unsigned char bytes[16];
    PutLe(bytes, acked_, 8);
    PutLe(bytes + 8, Crc32(std::string_view(reinterpret_cast<char*>(bytes), 8)), 4);
    PutLe(bytes + 12, kAckedMagic, 4);
    const std::string path = dir_ + "/acked";
    // Written under another name and renamed over the old file, so a reader finds either the old
    // content or the new, not a mixture.
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw SpoolError(SystemError("cannot write", temporary));
    const bool written = WriteAll(fd, std::string(reinterpret_cast<char*>(bytes), sizeof bytes)) &&
                         fdatasync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        throw SpoolError(SystemError("cannot write", path));
    }
    // Reached only on success, so a failed write is tried again at the next Sync.
    acked_written_ = acked_;
}

// read_fd_first_ keeps its old value, which is why its users test read_fd_ first.
void Spool::CloseReader() {
    if (read_fd_ >= 0) close(read_fd_);
    read_fd_ = -1;
}

}  // namespace velmora::gateway::spool
