/*
 * Hands demuxed packets from the data-source thread to one decoder thread through a deque guarded
 * by one mutex, each record stamped with the queue's current serial. PutFlush raises the serial
 * and queues a marker, so the consumer can tell packets queued before a seek from those after it.
 * Get blocks on the condition variable until a record arrives or the queue is aborted. Flush
 * releases every queued packet's references, and Abort wakes the consumer before emptying the
 * queue.
 */
#include <iostream>

#include "player/Player.h"

CPlayer::PacketQueue::~PacketQueue() { Flush(); }

void CPlayer::PacketQueue::Put(AVPacket* packet) {
    QueuedPacket item{};
    // Without a packet, the zero-initialised record is queued as an empty data packet, which marks
    // the end of the input; the move happens outside the lock.
    if (packet) av_packet_move_ref(&item.packet, packet);
    std::lock_guard lock(m_mutex);
    item.serial = m_serial;
    item.type = PACKET_DATA;
    m_items.push_back(item);
}

void CPlayer::PacketQueue::PutFlush() {
    {
        std::lock_guard lock(m_mutex);
        ++m_serial;
        std::cerr << name << " received FLUSH packet. Serial is now " << m_serial << std::endl;
        QueuedPacket item{};
        item.serial = m_serial;
        item.type = PACKET_FLUSH;
        m_items.push_back(item);
        std::cerr << name << " pushed opcode " << PACKET_FLUSH << std::endl;
    }
    // A decoder waiting on the empty queue takes the marker now, not with the next
    // packet, which may never come (a seek to the end of the file).
    m_notEmpty.notify_all();
}

CPlayer::QueuedPacket CPlayer::PacketQueue::Get() {
    std::unique_lock lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return !m_items.empty() || m_aborted; });
    // Abort is checked before the deque, so the consumer gets an abort record even while packets
    // remain.
    if (m_aborted) {
        QueuedPacket item{};
        item.serial = m_serial;
        item.type = PACKET_ABORT;
        return item;
    }
    QueuedPacket item = m_items.front();
    m_items.pop_front();
    return item;
}

void CPlayer::PacketQueue::Flush() {
    std::lock_guard lock(m_mutex);
    // Flush markers hold zeroed packets, so every record can be unreferenced alike.
    for (QueuedPacket& item : m_items) av_packet_unref(&item.packet);
    m_items.clear();
    std::cerr << name << " flushed" << std::endl;
}

void CPlayer::PacketQueue::Abort() {
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        std::cerr << name << " abort requested" << std::endl;
    }
    m_notEmpty.notify_all();
    Flush();
}

int CPlayer::PacketQueue::Serial() {
    std::lock_guard lock(m_mutex);
    return m_serial;
}

size_t CPlayer::PacketQueue::Size() {
    std::lock_guard lock(m_mutex);
    return m_items.size();
}
