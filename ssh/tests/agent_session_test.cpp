// The agent session at byte level: each message number's answer or the closing of the
// connection, string limits, certificates and session bindings.
#include "qm/ssh/agent_session.h"

#include <gtest/gtest.h>

#include "qm/ssh/agent_messages.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/wire.h"

namespace qm::ssh {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds hand-built messages straight into an AgentSession, with no socket, and compares the
// answers byte for byte. The fixture joins a session to a backend that records what it was asked
// and to a process lookup that counts its calls, so a test can check both the reply and what
// reached the backend. Requests go in without a length prefix, while replies come out with one. A
// reply of nullopt means that the connection is to be closed.
class RecordingBackend : public AgentBackend {
 public:
  std::vector<AgentIdentity> keys;
  std::optional<AgentRequestContext> last_ctx;
  std::optional<PublicKey> last_key;
  std::uint32_t last_flags = 0;
  bool refuse = false;
  int sign_calls = 0;

  std::vector<AgentIdentity> list_identities(const AgentRequestContext& ctx) override {
    last_ctx = ctx;
    return keys;
  }
  Result<SshSignature, SignError> sign(const AgentRequestContext& ctx, const PublicKey& key,
                                       std::span<const std::uint8_t>,
                                       std::uint32_t flags) override {
    ++sign_calls;
    last_ctx = ctx;
    last_key = key;
    last_flags = flags;
    if (refuse)
      return SignError::refused();
    // A fixed filler, not a real signature: these tests check how the answer is framed and routed,
    // so nothing may try to verify it.
    return SshSignature{"ssh-ed25519", Bytes(64, 7)};
  }
};

// Builds the number followed by the body, without the four length bytes, because handle() takes
// the content of a frame.
Bytes message(AgentMsg m, const WireWriter& body = {}) {
  WireWriter w;
  w.u8(static_cast<std::uint8_t>(m));
  w.raw(body.view());
  return w.copy();
}

// A status is a whole reply frame: a length of 1, then the number.
Bytes status_frame(AgentMsg m) {
  return {0, 0, 0, 1, static_cast<std::uint8_t>(m)};
}

// The session comes last because its initializer uses backend and its lookup counts in lookups.
// The lookup holds this, so a fixture must stay where it was built and not be copied or moved.
struct Fixture {
  std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
  PrivateKey key = std::move(generate_ed25519("k")).value();
  PrivateKey host = std::move(generate_ed25519("host")).value();
  int lookups = 0;
  AgentSession session{backend, 4242, [this](std::uint32_t pid) {
                         ++lookups;
                         std::optional<std::pair<PeerProcess, std::uint32_t>> out;
                         // Only the client's pid is known, as ssh with parent 1; any other pid
                         // gives nullopt.
                         if (pid == 4242)
                           out = std::pair{PeerProcess{"ssh", "/usr/bin/ssh", pid}, 1u};
                         return out;
                       }};

  WireWriter sign_body(std::span<const std::uint8_t> blob, std::size_t data_len,
                       std::uint32_t flags) const {
    WireWriter w;
    w.string(blob);
    w.string(Bytes(data_len, 1));
    w.u32(flags);
    return w;
  }
  // Builds a session binding that can be wrong in two ways: signer and claimed may be different
  // keys, or good_sig false flips one bit of an otherwise valid signature.
  WireWriter bind_body(const PrivateKey& signer, const PrivateKey& claimed, bool forwarding,
                       bool good_sig = true) const {
    const Bytes session_id(32, 9);
    // The signature covers the session id alone, so neither the claimed key nor the forwarding
    // flag is part of the signed bytes.
    auto sig = std::move(key_sign(signer, session_id, 0)).value();
    if (!good_sig)
      sig.signature[0] ^= 1;
    WireWriter w;
    w.string(kSessionBindExtension);
    w.string(claimed.public_key().blob());
    w.string(session_id);
    w.string(sig.blob());
    w.u8(forwarding ? 1 : 0);
    return w;
  }
};

TEST(AgentSession, AnswersOrClosesByMessageNumber) {
  struct Case {
    const char* name;
    Bytes msg;
    std::optional<Bytes> reply;  // nullopt: the connection closes without an answer
  };
  Fixture f;
  WireWriter unknown_ext;
  unknown_ext.string(std::string_view("query"));
  // In identities_empty the length 5 is one byte for the number 12 and four for a key count of 0.
  // In sign_truncated_closes the key blob announces 9 bytes and only 1 follows.
  const Case kCases[] = {
      {"identities_empty", message(AgentMsg::SSH_AGENTC_REQUEST_IDENTITIES),
       Bytes{0, 0, 0, 5, 12, 0, 0, 0, 0}},
      {"add_identity", {17, 1, 2, 3}, status_frame(AgentMsg::SSH_AGENT_FAILURE)},
      {"remove_all", {19}, status_frame(AgentMsg::SSH_AGENT_FAILURE)},
      {"lock", {22, 0, 0, 0, 0}, status_frame(AgentMsg::SSH_AGENT_FAILURE)},
      {"unlock", {23}, status_frame(AgentMsg::SSH_AGENT_FAILURE)},
      {"add_constrained", {25}, status_frame(AgentMsg::SSH_AGENT_FAILURE)},
      {"add_smartcard_constrained", {26}, status_frame(AgentMsg::SSH_AGENT_FAILURE)},
      {"unknown_extension", message(AgentMsg::SSH_AGENTC_EXTENSION, unknown_ext),
       status_frame(AgentMsg::SSH_AGENT_EXTENSION_FAILURE)},
      {"number_24_closes", {24}, std::nullopt},
      {"protocol_1_number_closes", {1}, std::nullopt},
      {"number_9_closes", {9}, std::nullopt},
      {"identities_with_trailing_byte_closes", {11, 0}, std::nullopt},
      {"sign_truncated_closes", {13, 0, 0, 0, 9, 1}, std::nullopt},
      {"extension_without_name_closes", {27, 0, 0}, std::nullopt},
  };
  // All cases share one session. Those that close come last, so each answered case runs on a
  // session that has not yet asked to close.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.session.handle(c.msg), c.reply);
  }
  // The truncated sign request must be turned away while it is parsed, before the backend hears of
  // it.
  EXPECT_EQ(f.backend->sign_calls, 0);
}

TEST(AgentSession, IdentitiesAnswerListsBlobsWithTheGivenComments) {
  Fixture f;
  f.backend->keys.push_back({"work key", f.key.public_key()});
  auto reply = f.session.handle(message(AgentMsg::SSH_AGENTC_REQUEST_IDENTITIES));
  ASSERT_TRUE(reply);
  WireReader in(*reply);
  // The announced length leaves out its own four bytes.
  EXPECT_EQ(*in.read_u32(), reply->size() - 4);
  EXPECT_EQ(*in.read_u8(), 12);
  EXPECT_EQ(*in.read_u32(), 1u);
  auto blob = *in.read_string(kMaxKeyBlob);
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), f.key.public_key().blob().begin(),
                         f.key.public_key().blob().end()));
  EXPECT_EQ(*in.read_text(100), "work key");
  EXPECT_TRUE(in.empty());
}

TEST(AgentSession, SignPassesKeyDataAndFlagsAndAnswersFailureOnRefusal) {
  Fixture f;
  auto reply = f.session.handle(
      message(AgentMsg::SSH_AGENTC_SIGN_REQUEST, f.sign_body(f.key.public_key().blob(), 10, 6)));
  ASSERT_TRUE(reply);
  // Index 4 is the first byte after the length, where the message number stands.
  EXPECT_EQ((*reply)[4], 14);
  EXPECT_TRUE(f.backend->last_key->same_key(f.key.public_key()));
  // The flags must arrive unchanged, even with an ed25519 key.
  EXPECT_EQ(f.backend->last_flags, 6u);
  // The same session then gets a refusal, which must become a failure answer and not a closed
  // connection.
  f.backend->refuse = true;
  EXPECT_EQ(f.session.handle(message(AgentMsg::SSH_AGENTC_SIGN_REQUEST,
                                     f.sign_body(f.key.public_key().blob(), 10, 0))),
            status_frame(AgentMsg::SSH_AGENT_FAILURE));
}

// Pins the exact limit: data of kMaxAgentString bytes is still answered, and one byte more closes.
TEST(AgentSession, StringsOfOneMebibyteOrMoreClose) {
  Fixture f;
  EXPECT_TRUE(
      f.session.handle(message(AgentMsg::SSH_AGENTC_SIGN_REQUEST,
                               f.sign_body(f.key.public_key().blob(), kMaxAgentString, 0))));
  EXPECT_FALSE(
      f.session.handle(message(AgentMsg::SSH_AGENTC_SIGN_REQUEST,
                               f.sign_body(f.key.public_key().blob(), kMaxAgentString + 1, 0))));
}

TEST(AgentSession, CertificateRequestsAreDecidedOnTheCertifiedKey) {
  Fixture f;
  // An OpenSSH certificate blob: type, nonce, the key's fields, then the certificate's own.
  WireWriter cert;
  cert.string(std::string_view("ssh-ed25519-cert-v01@openssh.com"));
  cert.string(Bytes(32, 3));
  WireReader pub(f.key.public_key().blob());
  (void)pub.read_string(64);
  // The type name was read off just above, so the rest is the key's own fields, which a
  // certificate carries after its nonce.
  cert.raw(pub.rest());
  cert.u32(0);  // part of the rest: serial and more, not read
  ASSERT_TRUE(
      f.session.handle(message(AgentMsg::SSH_AGENTC_SIGN_REQUEST, f.sign_body(cert.view(), 4, 0))));
  // The backend must see the plain key found inside the certificate, so that it can match it with
  // a key it holds.
  EXPECT_TRUE(f.backend->last_key->same_key(f.key.public_key()));
}

TEST(AgentSession, ChainIsComputedOnceOnFirstUse) {
  Fixture f;
  // Building the session must not look up any process yet.
  EXPECT_EQ(f.lookups, 0);
  (void)f.session.handle(message(AgentMsg::SSH_AGENTC_REQUEST_IDENTITIES));
  (void)f.session.handle(message(AgentMsg::SSH_AGENTC_REQUEST_IDENTITIES));
  // Two requests cost one lookup: the chain is kept after the first, and the walk ends at parent 1
  // without looking that up.
  EXPECT_EQ(f.lookups, 1);
  ASSERT_EQ(f.backend->last_ctx->chain.size(), 1u);
  EXPECT_EQ(f.backend->last_ctx->chain[0].name, "ssh");
  EXPECT_EQ(f.backend->last_ctx->client_pid, 4242u);

  // Without a client pid there is nothing to start from, so the chain stays empty and requests are
  // still answered.
  AgentSession anonymous(f.backend, std::nullopt);
  (void)anonymous.handle(message(AgentMsg::SSH_AGENTC_REQUEST_IDENTITIES));
  EXPECT_TRUE(f.backend->last_ctx->chain.empty());
  EXPECT_FALSE(f.backend->last_ctx->client_pid);
}

TEST(AgentSession, OnlyVerifiedBindingsReplaceTheHostKey) {
  Fixture f;
  auto bind = [&](const WireWriter& body) {
    return f.session.handle(message(AgentMsg::SSH_AGENTC_EXTENSION, body));
  };
  // Reads the session's context directly, so a binding can be checked without another request to
  // the backend.
  auto host_in_context = [&]() { return f.session.context().host_key; };

  // The keys agree but the signature has a flipped bit, so no host key may be recorded.
  EXPECT_EQ(bind(f.bind_body(f.host, f.host, false, false)),
            status_frame(AgentMsg::SSH_AGENT_FAILURE));
  EXPECT_FALSE(host_in_context());

  EXPECT_EQ(bind(f.bind_body(f.host, f.host, false)), status_frame(AgentMsg::SSH_AGENT_SUCCESS));
  ASSERT_TRUE(host_in_context());
  EXPECT_TRUE(host_in_context()->same_key(f.host.public_key()));
  EXPECT_FALSE(f.session.context().forwarded);

  // Signed by one key but claiming another: refused, the first binding stays.
  EXPECT_EQ(bind(f.bind_body(f.host, f.key, true)), status_frame(AgentMsg::SSH_AGENT_FAILURE));
  EXPECT_TRUE(host_in_context()->same_key(f.host.public_key()));

  // A later binding that verifies replaces both the host key and the forwarded flag.
  EXPECT_EQ(bind(f.bind_body(f.key, f.key, true)), status_frame(AgentMsg::SSH_AGENT_SUCCESS));
  EXPECT_TRUE(host_in_context()->same_key(f.key.public_key()));
  EXPECT_TRUE(f.session.context().forwarded);

  // Ends after the host key, with no session id, signature or flag. A malformed binding gets the
  // extension failure, unlike the plain failure for one that does not verify, and the earlier
  // binding stays.
  WireWriter truncated;
  truncated.string(kSessionBindExtension);
  truncated.string(f.host.public_key().blob());
  EXPECT_EQ(bind(truncated), status_frame(AgentMsg::SSH_AGENT_EXTENSION_FAILURE));
  EXPECT_TRUE(host_in_context()->same_key(f.key.public_key()));
}

}  // namespace
}  // namespace qm::ssh
