// The spool: an append-only log of records (record.h) on disk that survives a restart of the
// gateway. Every output that must not lose what it holds while its peer is away keeps one.
//
// A directory of segment files, each named by the index of its first record
// (00000000000000000042.seg), holding records as spool_record.h lays them out, and a file
// "acked" holding the index of the first record the peer has not acknowledged. Records below
// that index are done: their segments are deleted once wholly done. On opening, every segment is
// read back: a torn or corrupt record at the end of the newest segment (a crash in the middle
// of a write) is cut off, one inside an older segment ends that segment's records; the records
// from the acknowledged index on are handed out again.
//
// Acknowledged records are written down in "acked" at every Sync (an output calls it a few
// times a second and on stop), so after a crash at most the records acknowledged since the last
// Sync are sent a second time; after a clean stop none is. The size of the segment files is
// bounded: past the bound the oldest segment is deleted and its unacknowledged records counted
// as dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gateway/spool/record.h"

namespace velmora::gateway::spool {

class SpoolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Spool {
  public:
    // Opens (creating it when missing) and recovers the spool in dir. Throws SpoolError. One
    // process holds a directory at a time; owner (an option's name, say) tells the user which
    // setting to change when another holds it.
    Spool(const std::string& dir, std::uint64_t max_bytes, const std::string& owner = "spool");
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends a record; returns how many unacknowledged records were dropped to stay within the
    // bound. Throws SpoolError when the disk refuses the write.
    std::uint64_t Append(const Record& record);

    // The next record not handed out yet, in order, with its index; false when there is none.
    bool Next(Record& record, std::uint64_t& index);

    // Every record below index is acknowledged.
    void Acknowledge(std::uint64_t index);

    // Writes the acknowledged index down and the appended records to the disk.
    void Sync();

    std::uint64_t Unacknowledged() const { return next_index_ - acked_; }
    std::uint64_t Unsent() const { return next_index_ - cursor_.index; }
    std::uint64_t Bytes() const { return bytes_; }
    std::uint64_t Recovered() const { return recovered_; }  // unacknowledged at opening
    std::uint64_t CutBytes() const { return cut_bytes_; }   // torn or corrupt bytes skipped
    std::uint64_t Dropped() const { return dropped_; }      // lost to the size bound

  private:
    struct Segment {
        std::uint64_t first = 0;  // index of its first record
        std::uint64_t end = 0;    // one past its last record
        std::uint64_t bytes = 0;  // valid bytes
        std::string path;
    };
    struct Cursor {
        std::uint64_t segment = 0;  // first index of the segment it is in
        std::uint64_t offset = 0;
        std::uint64_t index = 0;
    };

    void Recover();
    void ScanSegment(Segment& segment, bool newest);
    void StartSegment();
    void DropOldest();
    void DeleteDoneSegments();
    void WriteAcked();
    void CloseReader();
    std::size_t Find(std::uint64_t first) const;  // segments_.size() when missing

    std::string dir_;
    std::uint64_t max_bytes_;
    std::uint64_t segment_bytes_;
    std::deque<Segment> segments_;
    int lock_fd_ = -1;
    int append_fd_ = -1;
    int read_fd_ = -1;
    std::uint64_t read_fd_first_ = 0;
    Cursor cursor_;
    std::uint64_t next_index_ = 0;
    std::uint64_t acked_ = 0;
    std::uint64_t acked_written_ = UINT64_MAX;
    std::uint64_t bytes_ = 0;
    std::uint64_t recovered_ = 0;
    std::uint64_t cut_bytes_ = 0;
    std::uint64_t dropped_ = 0;
    bool unsynced_ = false;
    std::uint64_t resume_offset_ = 0;  // Recover: the acknowledged record's offset
};

}  // namespace velmora::gateway::spool
