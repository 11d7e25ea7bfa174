/*
 * Implements UnattendedPrompt: each question returns its configured or stopping answer at once,
 * while continue requests and message texts are recorded in order for later inspection.
 */
#include "archive/ArchiverPrompt.h"

namespace vertek::archive {

TContinueAnswer UnattendedPrompt::askContinue(const TContinueRequest& request) {
    continueRequests.push_back(request);
    return continueAnswer;
}

TOverwriteAnswer UnattendedPrompt::askOverwrite(const TOverwriteRequest&) {
    return overwriteAnswer;
}

TMessageResult UnattendedPrompt::messageBox(TMessageKind, const std::string&,
                                            const std::string& text, TMessageButtons buttons) {
    messages.push_back(text);
    // Each button set maps to its stopping or negative choice; the final return covers values
    // outside the enumeration.
    switch (buttons) {
        case TMessageButtons::Ok:
            return TMessageResult::Ok;
        case TMessageButtons::OkCancel:
        case TMessageButtons::RetryCancel:
            return TMessageResult::Cancel;
        case TMessageButtons::YesNo:
        case TMessageButtons::YesNoCancel:
            return TMessageResult::No;
        case TMessageButtons::AbortRetryIgnore:
            return TMessageResult::Abort;
    }
    return TMessageResult::Cancel;
}

std::optional<std::string> UnattendedPrompt::askKey(const std::string&, const std::string&) {
    return key;
}

}  // namespace vertek::archive
