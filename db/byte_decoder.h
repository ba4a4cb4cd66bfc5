// Reads numbers out of an untrusted byte buffer. Every read is checked against the buffer's
// size; a read that does not fit gives 0 and trips a flag that stays set, so a parser can
// read a whole structure and ask once at the end whether all of it was there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace autoreg {

class ByteDecoder {
 public:
  ByteDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Moves to offset (from the start). Past the end trips the flag.
  ByteDecoder& Seek(size_t offset) {
    if (!ok_ || offset > size_) return Trip();
    pos_ = offset;
    return *this;
  }
  ByteDecoder& Skip(size_t n) {
    if (!Fits(n)) return *this;
    pos_ += n;
    return *this;
  }

  uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
  uint16_t U16LE() { return static_cast<uint16_t>(Le(2)); }
  uint32_t U32LE() { return static_cast<uint32_t>(Le(4)); }
  uint16_t U16BE() { return static_cast<uint16_t>(Be(2)); }
  uint32_t U32BE() { return static_cast<uint32_t>(Be(4)); }
  uint64_t U64BE() { return Be(8); }
  // n (1 to 8) bytes, most significant first.
  uint64_t Be(size_t n) {
    if (!Fits(n)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }
  // n (1 to 8) bytes, least significant first.
  uint64_t Le(size_t n) {
    if (!Fits(n)) return 0;
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }

  // The bytes at the current position, when n of them are there; nullptr (and the flag)
  // otherwise. The position moves past them.
  const uint8_t* Bytes(size_t n) {
    if (!Fits(n)) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  bool Ok() const { return ok_; }
  size_t Offset() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Left() const { return size_ - pos_; }

 private:
  bool Fits(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      Trip();
      return false;
    }
    return true;
  }
  ByteDecoder& Trip() {
    ok_ = false;
    pos_ = size_;
    return *this;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace autoreg
