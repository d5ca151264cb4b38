// The command queue between the frame loop and the network thread: either
// end may go first, on either thread. The end that goes last frees the
// queue, and must not touch it (its lock included) afterwards; the
// ThreadSanitizer build reports such a use of freed memory.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "zorv_client/net/command_receiver.hpp"

namespace zorv_client::net {
namespace {

const std::string closed_message = "client command channel closed unexpectedly";

struct Ends {
    std::optional<CommandSender> sender;
    std::optional<CommandReceiver> receiver;
};

Ends open_channel() {
    auto [sender, receiver] = make_command_channel();
    Ends ends;
    ends.sender.emplace(std::move(sender));
    ends.receiver.emplace(std::move(receiver));
    return ends;
}

TEST(CommandChannel, EitherEndMayGoFirst) {
    {
        SCOPED_TRACE("the receiver goes first, as when the network thread ends");
        Ends ends = open_channel();
        ASSERT_TRUE(ends.sender->send({NetworkCommand::Spawn{}}));
        ends.receiver.reset();
        auto refused = ends.sender->send({NetworkCommand::Shutdown{}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), closed_message);
        ends.sender.reset();
    }
    {
        SCOPED_TRACE("the sender goes first, as when the frame loop releases its handle");
        Ends ends = open_channel();
        ASSERT_TRUE(ends.sender->send({NetworkCommand::SelectSide{"red"}}));
        ends.sender.reset();
        EXPECT_TRUE(ends.receiver->shutdown_requested());
        EXPECT_FALSE(ends.receiver->closed());
        auto command = ends.receiver->try_receive();
        ASSERT_TRUE(command);
        EXPECT_EQ(std::get<NetworkCommand::SelectSide>(command->value).side_id, "red");
        EXPECT_TRUE(ends.receiver->closed());
        ends.receiver.reset();
    }
    {
        SCOPED_TRACE("a sender given another queue closes the one it had, whose receiver is gone");
        Ends ends = open_channel();
        Ends other = open_channel();
        ends.receiver.reset();
        *ends.sender = std::move(*other.sender);
        ASSERT_TRUE(ends.sender->send({NetworkCommand::Spawn{}}));
        EXPECT_TRUE(other.receiver->try_receive());
    }
}

TEST(CommandChannel, TheEndsMayGoAtTheSameTimeOnTwoThreads) {
    for (int round = 0; round < 50; ++round) {
        Ends ends = open_channel();
        std::thread network([receiver = std::move(*ends.receiver)]() mutable {
            CommandReceiver gone = std::move(receiver);
        });
        ends.receiver.reset();
        (void)ends.sender->send({NetworkCommand::Spawn{}});
        ends.sender.reset();
        network.join();
    }
}

}  // namespace
}  // namespace zorv_client::net
