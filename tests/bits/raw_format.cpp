/*
 * Writes and reads the two raw file kinds of the bit check. A Writer collects every byte in memory
 * and Save writes them in one go. A Reader loads the whole file first and then reads it through
 * one cursor; every read is bounds-checked first, and every failure throws std::runtime_error
 * naming the path and the byte offset. WriteMeshes and ReadMeshes, like WriteResults and
 * ReadResults, must handle the fields in exactly the same order, the one laid out in raw_format.h.
 */
#include "tests/bits/raw_format.h"

#include "tests/support/float_bits.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bits_check {

namespace {

// The magics tell a mesh set from a result set, so passing one kind of file where the other is
// expected fails in Magic.
constexpr char kMeshMagic[8] = {'f', 'l', 'a', 't', 'm', 'e', 's', 'h'};
constexpr char kResultMagic[8] = {'f', 'l', 'a', 't', 'b', 'i', 't', 's'};
constexpr uint32_t kVersion = 1;

// Bytes in file order, assembled by shifts so that the machine's own byte
// order never matters.
class Writer {
 public:
  void Bytes(const char* data, size_t size) { out_.insert(out_.end(), data, data + size); }
  void U32(uint32_t v) {
    // Low byte first: 0x01020304 is written as the bytes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(char((v >> shift) & 0xffu));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F32(float v) { U32(test_support::Bits(v)); }
  void Count(size_t n, const std::string& what) {
    // The cap is the same one Reader::Count enforces, so any count that gets written can also be
    // read back.
    if (n > size_t(INT32_MAX)) throw std::runtime_error("too many " + what + " to write");
    U32(uint32_t(n));
  }
  void Name(const std::string& name) {
    Count(name.size(), "name bytes");
    Bytes(name.data(), name.size());
  }
  void Save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // If opening, writing or closing fails, the stream is left failed and the throw below reports
    // it.
    if (file) file.write(out_.data(), std::streamsize(out_.size()));
    if (file) file.close();
    if (!file) throw std::runtime_error(path + ": cannot write the file");
  }

 private:
  std::vector<char> out_;
};

class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(path + ": cannot open the file");
    data_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Reaching the end of the file is expected, so only bad() counts as a read error.
    if (file.bad()) throw std::runtime_error(path + ": cannot read the file");
  }
  void Magic(const char (&magic)[8]) {
    // Magic sets at_ to 8 outright, so it must be the first read on a Reader.
    Need(8, "magic");
    if (std::memcmp(data_.data(), magic, 8) != 0)
      throw Error("not a " + std::string(magic, 8) + " file");
    at_ = 8;
    const uint32_t version = U32();
    if (version != kVersion) throw Error("version " + std::to_string(version) + ", 1 expected");
  }
  uint32_t U32() {
    Need(4, "a number");
    uint32_t v = 0;
    // The uint8_t cast comes first so that a byte such as 0xff is not sign-extended and does not
    // fill the upper bits.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(data_[at_ + size_t(i)])) << (8 * i);
    at_ += 4;
    return v;
  }
  int32_t I32() { return int32_t(U32()); }
  float F32() { return test_support::FromBits(U32()); }
  // A count of items of itemBytes each, all of which must lie in the file.
  size_t Count(size_t itemBytes, const std::string& what) {
    const uint32_t n = U32();
    // Dividing the bytes left by the item size avoids overflow in n * itemBytes. With 100 bytes
    // left and 12-byte points, a count of 8 passes and a count of 9 throws.
    if (n > uint32_t(INT32_MAX) || (data_.size() - at_) / itemBytes < n)
      throw Error(std::to_string(n) + " " + what + " run past the end");
    return n;
  }
  std::string Name() {
    const size_t n = Count(1, "name bytes");
    std::string name(data_.data() + at_, n);
    at_ += n;
    return name;
  }
  void End() const {
    if (at_ != data_.size())
      throw Error(std::to_string(data_.size() - at_) + " bytes left over after the last mesh");
  }

 private:
  void Need(size_t bytes, const char* what) const {
    // at_ never passes data_.size(), because each advance is checked here or in Count first, so
    // this subtraction cannot wrap.
    if (data_.size() - at_ < bytes) throw Error(std::string("ends before ") + what);
  }
  std::runtime_error Error(const std::string& what) const {
    // The offset is the cursor at the moment of failure; for a bad count it points just past that
    // count.
    return std::runtime_error(path_ + ": " + what + " (at byte " + std::to_string(at_) + ")");
  }

  std::string path_;
  std::vector<char> data_;
  size_t at_ = 0;
};

void WriteVector(Writer& w, const Vector& v) {
  w.F32(v.x);
  w.F32(v.y);
  w.F32(v.z);
}

Vector ReadVector(Reader& r) {
  Vector v;
  v.x = r.F32();
  v.y = r.F32();
  v.z = r.F32();
  return v;
}

}  // namespace

void WriteMeshes(const std::string& path, const std::vector<RawMesh>& meshes) {
  Writer w;
  w.Bytes(kMeshMagic, 8);
  w.U32(kVersion);
  w.Count(meshes.size(), "meshes");
  for (const RawMesh& m : meshes) {
    w.Name(m.name);
    w.Count(m.points.size(), "points");
    w.Count(m.polygons.size(), "polygons");
    w.Count(m.segments.size(), "segments");
    w.Count(m.adjacency.size(), "neighbour overrides");
    // The matrix is offset, then axis x, y, z: twelve floats that ReadMeshes reads back in the
    // same order.
    for (const Vector* v : {&m.matrix.offset, &m.matrix.axisX, &m.matrix.axisY, &m.matrix.axisZ})
      WriteVector(w, *v);
    for (const Vector& p : m.points) WriteVector(w, p);
    for (const Polygon& p : m.polygons)
      for (int32_t corner : {p.a, p.b, p.c, p.d}) w.I32(corner);
    for (const auto& [first, last] : m.segments) {
      w.I32(first);
      w.I32(last);
    }
    for (const auto& [polygon, entries] : m.adjacency) {
      w.I32(polygon);
      for (int32_t entry : entries) w.I32(entry);
    }
  }
  w.Save(path);
}

std::vector<RawMesh> ReadMeshes(const std::string& path) {
  Reader r(path);
  r.Magic(kMeshMagic);
  // One byte per mesh is only a loose bound. A set that ends early is still caught by the checked
  // reads inside the loop.
  std::vector<RawMesh> meshes(r.Count(1, "meshes"));
  for (RawMesh& m : meshes) {
    m.name = r.Name();
    // The counts come first, so each is checked against what is left after
    // the matrix; the reads below stop at the end in any case.
    const size_t points = r.Count(12, "points");
    const size_t polygons = r.Count(16, "polygons");
    const size_t segments = r.Count(8, "segments");
    // Item sizes: a point is three 4-byte floats (12), a polygon four ints (16), a segment two
    // (8), and an override a polygon plus four entries (20).
    const size_t overrides = r.Count(20, "neighbour overrides");
    for (Vector* v : {&m.matrix.offset, &m.matrix.axisX, &m.matrix.axisY, &m.matrix.axisZ})
      *v = ReadVector(r);
    m.points.resize(points);
    for (Vector& p : m.points) p = ReadVector(r);
    m.polygons.resize(polygons);
    for (Polygon& p : m.polygons)
      for (int32_t* corner : {&p.a, &p.b, &p.c, &p.d}) *corner = r.I32();
    m.segments.resize(segments);
    for (auto& [first, last] : m.segments) {
      first = r.I32();
      last = r.I32();
    }
    m.adjacency.resize(overrides);
    for (auto& [polygon, entries] : m.adjacency) {
      polygon = r.I32();
      for (int32_t& entry : entries) entry = r.I32();
    }
  }
  // Any bytes after the last mesh make the whole file invalid.
  r.End();
  return meshes;
}

void WriteResults(const std::string& path, const std::vector<RawResult>& results) {
  Writer w;
  w.Bytes(kResultMagic, 8);
  w.U32(kVersion);
  w.Count(results.size(), "meshes");
  for (const RawResult& result : results) {
    w.Name(result.name);
    w.Count(result.bits.size(), "points");
    for (const auto& point : result.bits)
      for (uint32_t bits : point) w.U32(bits);
  }
  w.Save(path);
}

std::vector<RawResult> ReadResults(const std::string& path) {
  Reader r(path);
  r.Magic(kResultMagic);
  std::vector<RawResult> results(r.Count(1, "meshes"));
  for (RawResult& result : results) {
    result.name = r.Name();
    // Twelve bytes per point: the x, y and z bit patterns, one u32 each.
    result.bits.resize(r.Count(12, "points"));
    for (auto& point : result.bits)
      for (uint32_t& bits : point) bits = r.U32();
  }
  r.End();
  return results;
}

}  // namespace bits_check
