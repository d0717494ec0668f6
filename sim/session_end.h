// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a session that ends in the middle of a command leaves in the log, on
// either link: the transfer under way, or else a header not yet complete.

#include "sim/command_header.h"
#include "sim/device_context.h"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

// transfers is a variant of the link's transfers, std::monostate for none.
template <typename Transfers>
void log_session_end(device_context& context, const Transfers& transfers,
                     const std::optional<command_header>& header) {
    if (context.failed())
        return;
    std::string during;
    std::visit(
        [&](const auto& transfer) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(transfer)>, std::monostate>)
                during = transfer.unfinished();
        },
        transfers);
    if (during.empty() && header)
        during = header->unfinished();
    if (!during.empty())
        context.log.write("session ended during " + during + "; nothing stored");
}
