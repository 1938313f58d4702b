// The partial-file reader on any bytes: it reads a file whole or refuses it with PartialMismatch,
// never anything else, and what it accepts is the exact run of blocks of its shard, in order.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "study/output/partial_file.h"

namespace {

using ostrane::fuzz::Check;

}  // namespace

// Feeds the bytes to PartialReader as a partial file. An accepted header must define sets, soak
// hours and turn ranges, and name a shard below its count. The blocks that Next returns must then
// run one by one from the first block of that shard's run. Each must hold as many tracks as
// TracksInBlock gives for its place within its cell, that is place modulo BlocksPerCell. All four
// sums must be finite and not negative. Reading must stop at exactly the run's end. A
// PartialMismatch from the constructor or from Next ends the input quietly, and any other
// exception goes to Broken.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::istringstream in{std::string(text)};
    try {
        ostrane::study::PartialReader reader(in, "input");
        const auto& study = reader.Study();
        const auto& shard = reader.ShardOfFile();
        Check(!study.sets.empty() && !study.soakHours.empty() && !study.turnRanges.empty(),
              "an accepted header defines cells", text);
        Check(shard.index >= 0 && shard.index < shard.count, "the shard lies within its count",
              text);
        const std::int64_t perCell = ostrane::study::BlocksPerCell(study);
        const ostrane::study::BlockRun run = ostrane::study::ShardPlan(study).RunOf(shard);
        std::int64_t expected = run.first;
        ostrane::study::PartialBlock block;
        while (reader.Next(block)) {
            Check(block.place == expected, "blocks come in the shard's order", text);
            Check(block.sums.count == ostrane::study::TracksInBlock(study, block.place % perCell),
                  "each block holds its tracks", text);
            for (const long double real : {block.sums.sum, block.sums.squaredDeviations,
                                           block.sums.squares, block.sums.squaresDeviations}) {
                Check(std::isfinite(real) && real >= 0, "the sums are finite and not negative",
                      text);
            }
            ++expected;
        }
        Check(expected == run.end, "an accepted file holds every block of its shard's run", text);
    } catch (const ostrane::study::PartialMismatch&) {
    } catch (...) {
        ostrane::fuzz::Broken("the reader threw something other than PartialMismatch", text);
    }
    return 0;
}
