/*
 * Implements SHA-256, SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 in plain C++. Both hash states share
 * the helpers `feed` and `pad`, which frame input into 64-byte blocks and hand each block to the
 * state's own `block` compression. Here Sha1State serves HmacSha1. HmacSha1 absorbs the key's
 * inner and outer pads once, then copies those states for each message. `pbkdf2_hmac_sha1` builds
 * one HmacSha1 from the password and reuses it for every output block and every iteration, wiping
 * key-derived bytes as it goes.
 */
#include "portable_core.hpp"

#include <algorithm>
#include <cstdlib>

namespace halmo_proto::crypto::portable {

namespace {

// Both hashes compress 64-byte blocks; `feed`, `pad` and both states' buffers are sized by it.
constexpr std::size_t kBlockBytes = 64;

constexpr std::array<std::uint32_t, 64> kSha256Rounds{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must lie in 1 to 31, since shifting a 32-bit value by 32 is undefined; every call here
// passes a constant in that range.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Big-endian: the bytes 01 02 03 04 give 0x01020304.
std::uint32_t load_be(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void store_be(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// The Merkle–Damgård framing both hashes share: whole blocks go to `block`,
// a partial one waits in `buffer`.
template <typename Block>
void feed(std::array<std::uint8_t, kBlockBytes>& buffer, std::size_t& buffered, std::uint64_t& total,
          std::string_view bytes, Block&& block) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  total += left;
  // First tops up a partial block. Example: with 60 bytes buffered and 10 fed, 4 complete the
  // buffer, it is compressed, and the remaining 6 fall through.
  if (buffered > 0) {
    const std::size_t take = std::min(left, kBlockBytes - buffered);
    std::copy_n(data, take, buffer.begin() + static_cast<std::ptrdiff_t>(buffered));
    buffered += take;
    data += take;
    left -= take;
    if (buffered < kBlockBytes) return;
    block(buffer.data());
    buffered = 0;
  }
  // Whole blocks are compressed straight from the input without copying. The tail, always under 64
  // bytes, is kept, so `buffered` stays below 64 between calls.
  for (; left >= kBlockBytes; left -= kBlockBytes, data += kBlockBytes) block(data);
  std::copy_n(data, left, buffer.begin());
  buffered = left;
}

// The closing padding: 0x80, zeros, the bit length big-endian.
template <typename Block>
void pad(std::array<std::uint8_t, kBlockBytes>& buffer, std::size_t buffered, std::uint64_t total, Block&& block) {
  // The 0x80 always fits because `feed` leaves at most 63 bytes buffered.
  buffer[buffered++] = 0x80;
  // The 8-byte length needs bytes 56 to 63. With 56 bytes buffered, the 0x80 makes 57, so a
  // zero-filled block is compressed and the length goes into a second block. With 55 bytes
  // buffered, everything fits in one block.
  if (buffered > kBlockBytes - 8) {
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(buffered), buffer.end(), std::uint8_t{0});
    block(buffer.data());
    buffered = 0;
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(buffered), buffer.end() - 8, std::uint8_t{0});
  // Unsigned multiplication wraps, so the length is written modulo 2^64 bits.
  const std::uint64_t bits = total * 8;
  store_be(buffer.data() + kBlockBytes - 8, static_cast<std::uint32_t>(bits >> 32));
  store_be(buffer.data() + kBlockBytes - 4, static_cast<std::uint32_t>(bits));
  block(buffer.data());
}

constexpr std::size_t kSha1Bytes = 20;

// HMAC-SHA1 with the key's pads absorbed once, for the many messages of PBKDF2.
class HmacSha1 {
 public:
  // A key longer than 64 bytes is replaced by its 20-byte SHA-1 digest. Shorter keys are
  // zero-padded, because `pad_bytes` starts zeroed.
  explicit HmacSha1(std::string_view key) {
    std::array<std::uint8_t, kBlockBytes> pad_bytes{};
    std::array<std::uint8_t, kSha1Bytes> hashed{};
    if (key.size() > kBlockBytes) {
      Sha1State h;
      h.update(key);
      hashed = h.finish();
      key = std::string_view(reinterpret_cast<const char*>(hashed.data()), hashed.size());
    }
    std::copy_n(reinterpret_cast<const std::uint8_t*>(key.data()), key.size(), pad_bytes.begin());
    for (auto& b : pad_bytes) b ^= 0x36;
    inner_.update(as_text(pad_bytes));
    // XOR with 0x36 ^ 0x5c turns key ^ 0x36 into key ^ 0x5c, so one buffer yields both pads.
    for (auto& b : pad_bytes) b ^= 0x36 ^ 0x5c;
    outer_.update(as_text(pad_bytes));
    portable::wipe(pad_bytes);
    portable::wipe(hashed);
  }
  // Both states hold what the key left after one absorbed block, so they are zeroed on
  // destruction.
  ~HmacSha1() {
    inner_.wipe();
    outer_.wipe();
  }
  // Copying is refused, so the key-derived states are not duplicated by copying the object.
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  // Computes the MAC of `a` followed by `b`; `b` defaults to empty for one-part messages. It works
  // on copies of the prepared states, so the object stays const and can be reused for any number
  // of messages.
  std::array<std::uint8_t, kSha1Bytes> mac(std::string_view a, std::string_view b = {}) const {
    Sha1State inner = inner_;
    inner.update(a);
    inner.update(b);
    std::array<std::uint8_t, kSha1Bytes> digest = inner.finish();
    Sha1State outer = outer_;
    outer.update(as_text(digest));
    digest = outer.finish();
    inner.wipe();
    outer.wipe();
    return digest;
  }

  // A view over the array's bytes without copying; it is valid only while the array lives.
  template <std::size_t N>
  static std::string_view as_text(const std::array<std::uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
  }

 private:
  Sha1State inner_;
  Sha1State outer_;
};

}  // namespace

void wipe(std::span<std::uint8_t> bytes) noexcept {
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

// ---- SHA-256 ----

void Sha256State::block(const std::uint8_t* data) {
  std::array<std::uint32_t, 64> w{};
  // The message schedule: 16 words read big-endian, expanded to 64.
  for (std::size_t i = 0; i < 16; ++i) w[i] = load_be(data + 4 * i);
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Rounds[i] + w[i];
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The compressed block's result is added into the chaining value rather than replacing it.
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void Sha256State::update(std::string_view bytes) {
  feed(buffer_, buffered_, total_, bytes, [this](const std::uint8_t* data) { block(data); });
}

std::array<std::uint8_t, 32> Sha256State::finish() {
  pad(buffer_, buffered_, total_, [this](const std::uint8_t* data) { block(data); });
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < h_.size(); ++i) store_be(digest.data() + 4 * i, h_[i]);
  *this = Sha256State();
  return digest;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  Sha256State state;
  state.update(bytes);
  return state.finish();
}

// ---- SHA-1 ----

void Sha1State::block(const std::uint8_t* data) {
  std::array<std::uint32_t, 80> w{};
  for (std::size_t i = 0; i < 16; ++i) w[i] = load_be(data + 4 * i);
  // SHA-1 expands 16 words to 80, each rotated left by 1.
  for (std::size_t i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (std::size_t i = 0; i < 80; ++i) {
    std::uint32_t f = 0;
    std::uint32_t k = 0;
    // Each of the four stages of 20 rounds picks its own mixing function and constant.
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void Sha1State::update(std::string_view bytes) {
  feed(buffer_, buffered_, total_, bytes, [this](const std::uint8_t* data) { block(data); });
}

std::array<std::uint8_t, 20> Sha1State::finish() {
  pad(buffer_, buffered_, total_, [this](const std::uint8_t* data) { block(data); });
  std::array<std::uint8_t, 20> digest{};
  for (std::size_t i = 0; i < h_.size(); ++i) store_be(digest.data() + 4 * i, h_[i]);
  // Under HMAC the chaining value and buffer carry key-derived bytes, so they are zeroed before
  // the reset.
  wipe();
  *this = Sha1State();
  return digest;
}

void Sha1State::wipe() noexcept {
  portable::wipe(std::span(reinterpret_cast<std::uint8_t*>(h_.data()), sizeof h_));
  portable::wipe(buffer_);
}

// ---- PBKDF2-HMAC-SHA1 ----

void pbkdf2_hmac_sha1(std::string_view password, std::string_view salt, std::uint32_t iterations,
                      std::span<std::uint8_t> out) {
  // A zero iteration count ends the process instead of yielding key bytes.
  if (iterations == 0) std::abort();  // invariant: at least one iteration
  const HmacSha1 hmac(password);
  // Block counters start at 1 and go after the salt as 4 big-endian bytes. For a 32-byte output,
  // block 1 gives bytes 0 to 19 and block 2 gives the last 12. An empty `out` runs no block.
  std::uint32_t index = 1;
  for (std::size_t at = 0; at < out.size(); at += kSha1Bytes, ++index) {
    std::array<std::uint8_t, 4> counter{};
    store_be(counter.data(), index);
    std::array<std::uint8_t, kSha1Bytes> u = hmac.mac(salt, HmacSha1::as_text(counter));
    std::array<std::uint8_t, kSha1Bytes> t = u;
    // The first MAC counts as iteration one, so an iteration count of 1 outputs it unchanged. Each
    // further MAC is XORed into `t`.
    for (std::uint32_t i = 1; i < iterations; ++i) {
      u = hmac.mac(HmacSha1::as_text(u));
      for (std::size_t j = 0; j < kSha1Bytes; ++j) t[j] ^= u[j];
    }
    const std::size_t take = std::min(kSha1Bytes, out.size() - at);
    std::copy_n(t.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(at));
    // Each block's intermediate values are zeroed before the next block.
    wipe(u);
    wipe(t);
  }
}

}  // namespace halmo_proto::crypto::portable
