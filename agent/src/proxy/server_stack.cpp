#include "server_stack.h"

void ServerStack::Open(std::unique_ptr<ServerLink> socketLink, std::string key) {
    Close();
    links_.push_back(std::move(socketLink));
    reader_.Reset(links_.back().get());
    key_ = std::move(key);
}

void ServerStack::Push(std::unique_ptr<ServerLink> link) {
    links_.push_back(std::move(link));
    reader_.Reset(links_.back().get());
}

void ServerStack::CloseAboveSocket() {
    if (links_.size() <= 1) return;
    while (links_.size() > 1) {
        links_.back()->Close();
        links_.pop_back();
    }
    // What the reader holds stays: a kept connection with unread bytes is not reused.
    reader_.link = links_.back().get();
}

void ServerStack::Close() {
    while (!links_.empty()) {
        links_.back()->Close();
        links_.pop_back();
    }
    reader_.Reset(nullptr);
    key_.clear();
}
