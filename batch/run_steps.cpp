/*
 * Steps shared by a study's run. HoldOutputs turns an output's refusal into a message and an empty
 * optional. Ending runs the work and maps how it ended to an exit status, calling abandon before
 * any message so the caller can tidy its own output first.
 */
#include "run_steps.h"

#include <new>

#include "batch_run.h"
#include "simulation/message_text.h"
#include "study/engine/study_cell.h"

namespace ostrane::batch {

std::optional<study::StudyOutputs> HoldOutputs(const std::vector<study::NamedOutput>& outputs,
                                               std::span<const std::string> inputs,
                                               std::ostream& err, const std::atomic<bool>* stop) {
    try {
        return std::optional<study::StudyOutputs>(std::in_place, outputs, inputs, stop);
    } catch (const study::FileError& e) {
        err << kProgram << e.what() << '\n';
    }
    return std::nullopt;
}

int Ending(std::ostream& err, const std::function<void()>& abandon,
           const std::function<void()>& work, const char* interrupted) {
    try {
        work();
        return kExitDone;
    } catch (const study::StudyInterrupted&) {
        abandon();
        err << kProgram << interrupted << '\n';
        return kExitInterrupted;
    } catch (const std::bad_alloc&) {
        abandon();
        err << kProgram << kOutOfMemory << '\n';
    } catch (const std::exception& e) {
        abandon();
        err << kProgram << MessageForDisplay(e.what()) << '\n';
    }
    return kExitRunFailed;
}

}  // namespace ostrane::batch
