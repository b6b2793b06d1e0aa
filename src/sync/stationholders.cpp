/*
 * The CardSystem holder source is wrapped so that its server exchanges also set the CardSystem
 * link's state in the shared state. The factory builds the inner source through
 * CardSystemHolderSourceFactory and hands back the wrapper around it.
 */
#include "sync/stationholders.h"

#include "core/errors.h"
#include "core/shared.h"
#include "sync/cardsystem.h"

namespace {

// Tells the CardSystem link's health from every exchange of the source it wraps: an answer
// puts the link up, a raised error (the server cannot be reached) puts it down.
class LinkReportingHolderSource final : public HolderSource {
public:
    LinkReportingHolderSource(const Shared& shared, std::unique_ptr<HolderSource> inner)
        : m_shared(shared)
        , m_inner(std::move(inner))
    {
    }

    // The link is marked up, with the shared clock's time, only after the exchange returns. A
    // StationError marks it down with its message and is rethrown; other exceptions pass through
    // without touching the link.
    template <typename F>
    auto told(F&& exchange) -> decltype(exchange())
    {
        try {
            auto result = exchange();
            m_shared.Links.up(Link::CardSystem, m_shared.clock().now());
            return result;
        } catch (const StationError& e) {
            m_shared.Links.down(Link::CardSystem, e.message(), m_shared.clock().now());
            throw;
        }
    }

    QStringList GetHolderInfo(qint64 holderId) override
    {
        return told([&] { return m_inner->GetHolderInfo(holderId); });
    }

    void LoadContactTypes(ContactTypeTable& table, QStringList* keepText, bool force) override
    {
        // Only a forced load or one into an empty table is reported; any other call goes through
        // and leaves the link's state as it was.
        const bool asks = force || table.isEmpty();
        if (!asks) {
            m_inner->LoadContactTypes(table, keepText, force);
            return;
        }
        told([&] {
            m_inner->LoadContactTypes(table, keepText, force);
            // told stores and returns the exchange's result, so this void exchange answers a dummy
            // 0.
            return 0;
        });
    }

    void StoreHolder(const QStringList& answer, Dataset& client, Dataset& address, TAddrInfos& addrs,
        ContactTypeTable& types, Dataset& phones, Dataset& emails) override
    {
        m_inner->StoreHolder(answer, client, address, addrs, types, phones, emails);
    }

    void cancel() override { m_inner->cancel(); }

private:
    const Shared& m_shared;
    std::unique_ptr<HolderSource> m_inner;
};

} // namespace

HolderSourceFactory StationHolderSourceFactory()
{
    HolderSourceFactory inner = CardSystemHolderSourceFactory();
    return [inner](const Shared& shared) -> std::unique_ptr<HolderSource> {
        // A missing inner factory and one that yields no source both lead to a null result, never
        // to a wrapper around nothing.
        std::unique_ptr<HolderSource> source = inner ? inner(shared) : nullptr;
        if (!source)
            return nullptr;
        return std::make_unique<LinkReportingHolderSource>(shared, std::move(source));
    };
}
