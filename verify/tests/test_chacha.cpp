// The ChaCha block function against published keystreams, the ChaCha12 word
// stream, the seeded and thread sources, and the uniform mapping of words.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_in_child.hpp"
#include "utils/fault.hpp"
#include "utils/random/chacha.hpp"
#include "utils/random/random_source.hpp"

namespace tallador {
namespace {

// ChaCha keystream test vectors (256-bit keys).
// Sources: RFC 8439 section 2.3.2 (ChaCha20 block function test); J. Strombergson,
// 'ChaCha Test Vectors', IETF Internet-Draft draft-strombergson-chacha-test-vectors, TC1
// (all-zero key and IV; 8, 12 and 20 rounds; keystream blocks 0 and 1).
// Words 12..15 of the input hold the block counter and the nonce: 64-bit counter =
// w12 | w13 << 32 and 64-bit nonce = w14, w15 in the original layout; 32-bit counter = w12
// and 96-bit nonce = w13..w15 in RFC 8439's.  Key and keystream are bytes in hex.
struct KeystreamVector {
    int rounds;
    std::string_view key;
    std::array<std::uint32_t, 4> words_12_to_15;
    std::string_view keystream;
};

constexpr std::string_view kZeroKey = "0000000000000000000000000000000000000000000000000000000000000000";

constexpr KeystreamVector kVectors[] = {
    {20,
     kZeroKey,
     {0x00000000, 0x00000000, 0x00000000, 0x00000000},
     "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
     "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"},
    {20,
     kZeroKey,
     {0x00000001, 0x00000000, 0x00000000, 0x00000000},
     "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
     "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f"},
    {12,
     kZeroKey,
     {0x00000000, 0x00000000, 0x00000000, 0x00000000},
     "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f"
     "0564f879d27ae3c02ce82834acfa8c793a629f2ca0de6919610be82f411326be"},
    {12,
     kZeroKey,
     {0x00000001, 0x00000000, 0x00000000, 0x00000000},
     "0bd58841203e74fe86fc71338ce0173dc628ebb719bdcbcc151585214cc089b4"
     "42258dcda14cf111c602b8971b8cc843e91e46ca905151c02744a6b017e69316"},
    {8,
     kZeroKey,
     {0x00000000, 0x00000000, 0x00000000, 0x00000000},
     "3e00ef2f895f40d67f5bb8e81f09a5a12c840ec3ce9a7f3b181be188ef711a1e"
     "984ce172b9216f419f445367456d5619314a42a3da86b001387bfdb80e0cfe42"},
    {8,
     kZeroKey,
     {0x00000001, 0x00000000, 0x00000000, 0x00000000},
     "d2aefa0deaa5c151bf0adb6c01f2a5adc0fd581259f9a2aadcf20f8fd566a26b"
     "5032ec38bbc5da98ee0c6f568b872a65a08abf251deb21bb4b56e5d8821e68aa"},
    {20,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     {0x00000001, 0x09000000, 0x4a000000, 0x00000000},
     "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
     "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e"},
};

std::vector<std::uint8_t> from_hex(std::string_view hex) {
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return bytes;
}

std::uint32_t little_endian_word(const std::uint8_t* bytes) {
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

ChaChaState input_of(const KeystreamVector& vector) {
    const std::vector<std::uint8_t> key_bytes = from_hex(vector.key);
    ChaChaKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = little_endian_word(&key_bytes[4 * i]);
    ChaChaState input = chacha_input(key, 0, 0);
    for (std::size_t i = 0; i < 4; ++i) input[12 + i] = vector.words_12_to_15[i];
    return input;
}

// Every kernel this processor can run, portable first.
std::vector<ChaChaKernel> available_kernels() {
    std::vector<ChaChaKernel> kernels;
    for (const ChaChaKernel kernel : {ChaChaKernel::Portable, ChaChaKernel::Avx2}) {
        if (chacha_kernel_available(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

TEST(ChaChaBlocks, EveryKernelMatchesPublishedKeystreams) {
    for (const ChaChaKernel kernel : available_kernels()) {
        for (const KeystreamVector& vector : kVectors) {
            SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", " << vector.rounds
                                            << " rounds, keystream " << vector.keystream);
            ChaChaBatch out{};
            chacha_blocks_with(kernel, input_of(vector), vector.rounds, out);
            const std::vector<std::uint8_t> expected = from_hex(vector.keystream);
            ASSERT_EQ(expected.size(), 4 * kChaChaBlockWords);
            for (std::size_t w = 0; w < kChaChaBlockWords; ++w) {
                EXPECT_EQ(out[w], little_endian_word(&expected[4 * w])) << "word " << w;
            }
        }
    }
}

// Each block of a batch is the block of its own counter, with the carry
// from word 12 into word 13, whichever kernel computes it.
TEST(ChaChaBlocks, BatchHoldsConsecutiveCountersInEveryKernel) {
    const ChaChaKey key{1, 2, 3, 4, 5, 6, 7, 8};
    for (const ChaChaKernel kernel : available_kernels()) {
        for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{0xfffffff9}}) {
            for (const int rounds : {8, 12, 20}) {
                ChaChaBatch batch{};
                chacha_blocks_with(kernel, chacha_input(key, first, 0x0123456789abcdef), rounds, batch);
                for (std::size_t block = 0; block < kChaChaBatchBlocks; ++block) {
                    ChaChaBatch alone{};
                    chacha_blocks_with(ChaChaKernel::Portable, chacha_input(key, first + block, 0x0123456789abcdef),
                                       rounds, alone);
                    for (std::size_t w = 0; w < kChaChaBlockWords; ++w) {
                        ASSERT_EQ(batch[block * kChaChaBlockWords + w], alone[w])
                            << "kernel " << static_cast<int>(kernel) << " counter " << first + block << " word " << w;
                    }
                }
            }
        }
    }
}

// chacha_blocks runs one of the kernels, so it gives their blocks.
TEST(ChaChaBlocks, DispatchGivesTheKernelsBlocks) {
    const ChaChaState input = chacha_input({8, 7, 6, 5, 4, 3, 2, 1}, 5, 9);
    ChaChaBatch dispatched{};
    ChaChaBatch portable{};
    chacha_blocks(input, 12, dispatched);
    chacha_blocks_with(ChaChaKernel::Portable, input, 12, portable);
    EXPECT_EQ(dispatched, portable);
}

TEST(ChaCha12Stream, YieldsBlocksInCounterOrderAndRestartsOnRekey) {
    const ChaChaKey key{9, 8, 7, 6, 5, 4, 3, 2};
    ChaCha12Stream stream(key, 77);
    std::vector<std::uint32_t> expected;
    for (std::uint64_t counter = 0; counter < 3 * kChaChaBatchBlocks; counter += kChaChaBatchBlocks) {
        ChaChaBatch batch{};
        chacha_blocks(chacha_input(key, counter, 77), 12, batch);
        expected.insert(expected.end(), batch.begin(), batch.end());
    }
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(stream.next_word(), expected[i]) << i;
    EXPECT_EQ(stream.blocks_computed(), 3 * kChaChaBatchBlocks);

    stream.rekey(key, 77);
    EXPECT_EQ(stream.blocks_computed(), 0u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(stream.next_word(), expected[i]) << i;
}

std::vector<std::uint32_t> first_words(SeededSource source, std::size_t count) {
    std::vector<std::uint32_t> words(count);
    for (std::uint32_t& word : words) word = source.next_word();
    return words;
}

TEST(SeededSource, EqualSeedsGiveEqualStreamsAndOthersDiffer) {
    constexpr std::uint64_t kSeeds[] = {0, 1, 2, 0x7fffffffffffffff, 0x8000000000000000};
    for (const std::uint64_t seed : kSeeds) {
        EXPECT_EQ(first_words(SeededSource(seed), 100), first_words(SeededSource(seed), 100)) << seed;
        for (const std::uint64_t other : kSeeds) {
            if (other != seed) {
                EXPECT_NE(first_words(SeededSource(seed), 4), first_words(SeededSource(other), 4));
            }
        }
    }
}

// A source that plays back fixed words.
struct ScriptedSource {
    std::vector<std::uint32_t> words;
    std::size_t used = 0;
    std::uint32_t next_word() { return words.at(used++); }
};

// For the bound 3 * 2^30, 2^32 mod bound is 2^30 and the low product half of
// a word w is (3 w mod 4) * 2^30: exactly the words w = 0 (mod 4) are rejected.
TEST(UniformBelow, RejectsExactlyTheBiasedWords) {
    constexpr std::uint32_t kBound = 0xc0000000;
    struct Case {
        std::vector<std::uint32_t> words;
        std::uint32_t value;
    };
    const Case cases[] = {
        {{0, 4, 0xfffffffc, 0xffffffff}, kBound - 1},  // three rejected; low half 2^30 kept
        {{1}, 0},                                      // low half 3 * 2^30: kept at once
        {{0x55555556}, 0x40000000},                    // low half 2^31: kept
        {{8, 2}, 1},
    };
    const UniformBelow below(kBound);
    for (const Case& c : cases) {
        ScriptedSource source{c.words};
        EXPECT_EQ(below.draw(source), c.value) << c.words.front();
        EXPECT_EQ(source.used, c.words.size()) << c.words.front();
    }
    ScriptedSource any{{0, 0xffffffff}};
    const UniformBelow one(1);
    EXPECT_EQ(one.draw(any), 0u);
    EXPECT_EQ(one.draw(any), 0u);
    EXPECT_EQ(any.used, 2u);
}

TEST(UniformBelow, ReachesBothEnds) {
    struct Case {
        std::uint32_t bound;
        std::uint32_t near_top;  // some value at least this large must show up
    };
    for (const Case c : {Case{2, 1}, Case{7, 6}, Case{0x80000000, 0x7ff00000}}) {
        SeededSource source(5);
        const UniformBelow below(c.bound);
        std::uint32_t smallest = c.bound, largest = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::uint32_t value = below.draw(source);
            ASSERT_LT(value, c.bound);
            smallest = std::min(smallest, value);
            largest = std::max(largest, value);
        }
        EXPECT_LE(smallest, c.bound - 1 - c.near_top) << c.bound;
        EXPECT_GE(largest, c.near_top) << c.bound;
    }
}

// Pearson's statistic over `bins` classes of draws below `bound`, with a
// fixed seed.  The large bound 3 * 2^30 exposes both classic biases: taking
// the word modulo the bound doubles the values below 2^30, and scaling
// without rejection doubles the multiples of 3.
TEST(UniformBelow, PassesChiSquare) {
    struct Case {
        std::uint32_t bound;
        std::uint32_t bins;
        std::uint32_t (*bin_of)(std::uint32_t);
        double critical;  // upper 0.1% point of chi-square with bins - 1 degrees of freedom
    };
    const Case cases[] = {
        {10, 10, [](std::uint32_t v) { return v; }, 27.88},
        {97, 97, [](std::uint32_t v) { return v; }, 146.2},
        {0xc0000000, 3, [](std::uint32_t v) { return v % 3; }, 13.82},
        {0xc0000000, 3, [](std::uint32_t v) { return v >> 30; }, 13.82},
    };
    constexpr int kDraws = 200000;
    for (const Case& c : cases) {
        SeededSource source(c.bound);
        const UniformBelow below(c.bound);
        std::vector<int> counts(c.bins);
        for (int i = 0; i < kDraws; ++i) ++counts[c.bin_of(below.draw(source))];
        const double expected = double{kDraws} / c.bins;
        double statistic = 0;
        for (const int count : counts) statistic += (count - expected) * (count - expected) / expected;
        EXPECT_LT(statistic, c.critical) << "bound " << c.bound << " in " << c.bins << " bins";
    }
}

// Bound 1000: 2^16 mod 1000 = 536, so a half h is rejected when
// (h * 1000) mod 2^16 < 536, and otherwise gives (h * 1000) >> 16.  Each
// word gives its low half first, then its high half.
TEST(HalfWordUniformBelow, TakesTwoHalvesAWordAndRejectsTheBiasedOnes) {
    EXPECT_TRUE(HalfWordUniformBelow::fits(1));
    EXPECT_TRUE(HalfWordUniformBelow::fits(1000));
    EXPECT_TRUE(HalfWordUniformBelow::fits(4096));
    EXPECT_TRUE(HalfWordUniformBelow::fits(5000));   // 2^16 mod 5000 = 536
    EXPECT_FALSE(HalfWordUniformBelow::fits(6000));  // 5536 halves in 2^16 rejected
    EXPECT_TRUE(HalfWordUniformBelow::fits(0x10000));
    EXPECT_FALSE(HalfWordUniformBelow::fits(0x10001));

    HalfWordUniformBelow below(1000);
    ScriptedSource source{{0xffff0001, 0x80010000}};
    EXPECT_EQ(below.draw(source), 0u);    // low half 1: product 1000, kept
    EXPECT_EQ(below.draw(source), 999u);  // high half 0xffff: 65535000 = 999 * 2^16 + 64536
    EXPECT_EQ(source.used, 1u);
    EXPECT_EQ(below.draw(source), 500u);  // low half 0 rejected; high half 0x8001 gives 500
    EXPECT_EQ(source.used, 2u);

    HalfWordUniformBelow seven(7);  // 2^16 mod 7 = 2
    ScriptedSource rejecting{{0x6db70001, 0x00010001}};
    EXPECT_EQ(seven.draw(rejecting), 0u);  // half 1: product 7, kept
    EXPECT_EQ(seven.draw(rejecting), 0u);  // 0x6db7 * 7 = 0x30001 rejected, then half 1
    EXPECT_EQ(rejecting.used, 2u);
    EXPECT_EQ(seven.draw(rejecting), 0u);
    EXPECT_THROW(seven.draw(rejecting), std::out_of_range);  // a draw with no half left takes a new word
}

TEST(HalfWordUniformBelow, PassesChiSquare) {
    struct Case {
        std::uint32_t bound;
        double critical;  // upper 0.1% point of chi-square with bound - 1 degrees of freedom
    };
    constexpr int kDraws = 200000;
    for (const Case c : {Case{10, 27.88}, Case{97, 146.2}, Case{1000, 1142.8}}) {
        SeededSource source(c.bound);
        HalfWordUniformBelow below(c.bound);
        std::vector<int> counts(c.bound);
        for (int i = 0; i < kDraws; ++i) ++counts[below.draw(source)];
        const double expected = double{kDraws} / c.bound;
        double statistic = 0;
        for (const int count : counts) statistic += (count - expected) * (count - expected) / expected;
        EXPECT_LT(statistic, c.critical) << "bound " << c.bound;
    }
}

std::vector<std::uint32_t> thread_words(std::size_t count) {
    ThreadSource source;
    std::vector<std::uint32_t> words(count);
    for (std::uint32_t& word : words) word = source.next_word();
    return words;
}

TEST(ThreadSource, EachThreadHasItsOwnStream) {
    constexpr std::size_t kThreads = 4;
    std::vector<std::vector<std::uint32_t>> streams(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&streams, t] { streams[t] = thread_words(8); });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t a = 0; a < kThreads; ++a) {
        for (std::size_t b = a + 1; b < kThreads; ++b) EXPECT_NE(streams[a], streams[b]);
    }
}

TEST(ThreadSource, ContinuesAcrossCallsWithoutRepeating) {
    const std::vector<std::uint32_t> first = thread_words(40);
    const std::vector<std::uint32_t> second = thread_words(40);
    EXPECT_NE(first, second);
}

using test_support::run_in_child;

std::string as_text(const std::vector<std::uint32_t>& words) {
    std::string text;
    for (const std::uint32_t word : words) text += std::to_string(word) + ' ';
    return text;
}

// Without the fork handler the child would continue the parent's buffered
// stream word for word.
TEST(ThreadSource, ForkedChildDoesNotReplayParentStream) {
    thread_words(3);  // keyed, with words left in the buffer
    const std::string child = run_in_child([] { return as_text(thread_words(16)); });
    const std::string parent = as_text(thread_words(16));
    EXPECT_FALSE(child.empty());
    EXPECT_NE(child, parent);
}

// Makes getrandom(2) fail with ENOSYS for the rest of the calling process.
bool deny_getrandom() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The message of the SystemFault that `work` throws, with its errno in front.
std::string fault_of(const std::function<void()>& work) {
    try {
        work();
    } catch (const SystemFault& fault) {
        return std::to_string(fault.error()) + " " + fault.what();
    }
    return "no fault";
}

TEST(ThreadSource, EntropyFailureIsASystemFaultWithItsErrno) {
    const std::string system_error = std::strerror(ENOSYS);
    {
        ThreadSource keyed;
    }  // so that the child's generator is a copy of this one, whatever ran before
    const std::string report = run_in_child([] {
        if (!deny_getrandom()) return std::string("unsupported");
        std::string fresh_thread;
        std::thread([&fresh_thread] { fresh_thread = fault_of([] { ThreadSource source; }); }).join();
        // This thread's generator is the parent's copy, to be re-keyed.
        return fresh_thread + "\n" + fault_of([] { ThreadSource source; });
    });
    if (report == "unsupported") GTEST_SKIP() << "seccomp filters are not available";
    const std::string errno_text = std::to_string(ENOSYS) + " ";
    EXPECT_EQ(report, errno_text + "The thread's random generator could not be initialised: " + system_error + "\n" +
                          errno_text + "The thread's random generator could not be re-keyed: " + system_error);
}

TEST(ThreadSource, RekeysAfterItsBoundAndFailsWithoutEntropy) {
    const std::string report = run_in_child([] {
        ThreadSource source;  // freshly keyed in the child: counter 0
        if (!deny_getrandom()) return std::string("unsupported");
        std::uint64_t drawn = 0;
        const std::string fault = fault_of([&] {
            for (;;) {
                source.next_word();
                ++drawn;
            }
        });
        return std::to_string(drawn) + " " + fault;
    });
    if (report == "unsupported") GTEST_SKIP() << "seccomp filters are not available";
    EXPECT_EQ(report, std::to_string(kRekeyAfterBlocks * kChaChaBlockWords) + " " + std::to_string(ENOSYS) +
                          " The thread's random generator could not be re-keyed: " + std::strerror(ENOSYS));
}

}  // namespace
}  // namespace tallador
