#!/usr/bin/env python3
"""Writes the seed inputs of the readers' fuzz targets into <out>/<target>/.

Keys, key lines and agent requests come from the real OpenSSH and OpenSSL programs (the agent
requests are what ssh-add and ssh-keygen send to an agent, captured on a socket); the JSON texts
are answers and payloads in the shapes the program exchanges.
"""
import base64
import json
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import threading

out = sys.argv[1]
rng = random.Random(38)


def seed(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def run(*argv, **kw):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def keys(work):
    kinds = {"ed25519": ["-t", "ed25519"], "p256": ["-t", "ecdsa", "-b", "256"],
             "p384": ["-t", "ecdsa", "-b", "384"], "rsa": ["-t", "rsa", "-b", "2048"]}
    for name, args in kinds.items():
        path = os.path.join(work, name)
        run("ssh-keygen", "-q", "-N", "", "-C", "seed " + name, "-f", path, *args)
        seed("private_key_fuzz", "openssh-" + name, open(path, "rb").read())
        seed("public_key_fuzz", name + ".pub", open(path + ".pub", "rb").read())
        blob = open(path + ".pub").read().split()[1]
        seed("public_key_fuzz", name + ".blob", base64.b64decode(blob))
    sealed = os.path.join(work, "sealed")
    run("ssh-keygen", "-q", "-N", "passphrase", "-t", "ed25519", "-f", sealed)
    seed("private_key_fuzz", "openssh-sealed", open(sealed, "rb").read())
    for name, args in {"ed25519": ["-algorithm", "ed25519"],
                       "p256": ["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"],
                       "rsa": ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"]}.items():
        pkcs8 = os.path.join(work, "pkcs8-" + name)
        run("openssl", "genpkey", *args, "-out", pkcs8)
        seed("private_key_fuzz", "pkcs8-" + name, open(pkcs8, "rb").read())
    run("openssl", "ec", "-in", os.path.join(work, "pkcs8-p256"), "-out", os.path.join(work, "sec1"))
    seed("private_key_fuzz", "sec1-p256", open(os.path.join(work, "sec1"), "rb").read())
    run("openssl", "rsa", "-traditional", "-in", os.path.join(work, "pkcs8-rsa"),
        "-out", os.path.join(work, "pkcs1"))
    seed("private_key_fuzz", "pkcs1-rsa", open(os.path.join(work, "pkcs1"), "rb").read())


class RecordingAgent:
    """Answers like a one-key agent and keeps every frame a client sends, in order."""

    def __init__(self, path, key_blob):
        self.key_blob = key_blob
        self.frames = []
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(4)
        threading.Thread(target=self.serve, daemon=True).start()

    @staticmethod
    def string(b):
        return struct.pack(">I", len(b)) + b

    def reply(self, kind):
        if kind == 11:  # identities: the one key
            body = bytes([12]) + struct.pack(">I", 1) + self.string(self.key_blob) + self.string(b"seed")
        else:  # everything else fails, as a locked or refusing agent answers
            body = bytes([5])
        return struct.pack(">I", len(body)) + body

    def serve(self):
        while True:
            conn, _ = self.server.accept()
            with conn:
                while True:
                    head = conn.recv(4, socket.MSG_WAITALL)
                    if len(head) < 4:
                        break
                    body = conn.recv(struct.unpack(">I", head)[0], socket.MSG_WAITALL)
                    self.frames.append(head + body)
                    conn.sendall(self.reply(body[0] if body else 0))


def agent_requests(work):
    pub = os.path.join(work, "ed25519.pub")
    blob = base64.b64decode(open(pub).read().split()[1])
    sock = os.path.join(work, "agent.sock")
    agent = RecordingAgent(sock, blob)
    env = dict(os.environ, SSH_AUTH_SOCK=sock)
    msg = os.path.join(work, "msg")
    open(msg, "w").write("signed for a seed\n")
    sessions = {
        "list": [["ssh-add", "-l"]],
        "list-keys": [["ssh-add", "-L"]],
        "sign": [["ssh-keygen", "-Y", "sign", "-f", pub, "-n", "file", msg]],
        "add": [["ssh-add", os.path.join(work, "p256")]],
        "remove": [["ssh-add", "-d", pub], ["ssh-add", "-D"]],
    }
    for name, commands in sessions.items():
        agent.frames.clear()
        for argv in commands:
            subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        seed("agent_session_fuzz", "ssh-" + name, b"".join(agent.frames))


CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


def key_texts():
    for i in range(4):
        chars = [rng.choice(CROCKFORD) for _ in range(26)]
        chars[-1] = CROCKFORD[CROCKFORD.index(chars[-1]) & ~3]
        groups = ["".join(chars[0:6])] + ["".join(chars[6 + 5 * g:11 + 5 * g]) for g in range(4)]
        seed("key_text_fuzz", "secret-key-%d" % i, "QM1-" + "-".join(groups))
        code = "".join(rng.choice(CROCKFORD) for _ in range(32))
        seed("key_text_fuzz", "recovery-%d" % i, "-".join(code[g:g + 4] for g in range(0, 32, 4)))
    seed("key_text_fuzz", "typed", " qm1 abcdef ghjkm npqrs tvwxy z0010 \n")


def envelopes():
    for mode in range(4):
        for length in (0, 1, 32, 100):
            body = bytes([1]) + rng.randbytes(24 + length + 16)
            seed("envelope_fuzz", "mode%d-%d" % (mode, length), bytes([mode]) + body)


def json_texts():
    kdf = {"alg": "argon2id", "m_kib": 65536, "t": 3, "p": 4}
    answers = [
        {"devices": [{"id": "d1", "name": "laptop", "platform": "linux", "last_seen_at": 1700000000000}]},
        {"code": "ABCD-1234", "created_at": 1700000000000, "used_by": None},
        {"kdf_params": kdf, "salt": "AAECAwQFBgcICQoLDA0ODw=="},
        {"token": "t", "device_id": "d1", "account": {"id": "a", "email": "me@example.com"}},
        {"account_id": "a", "email": None, "kdf_params": kdf, "salt": "AAEC",
         "wrapped_vault_key": "AQID", "wrapped_by_recovery": None, "key_check": "BAUG"},
        {"revision": 7, "accepted": [{"id": "i1", "revision": 7}], "conflicts": []},
        {"revision": 9, "items": [{"id": "i1", "type": "note", "ciphertext": "AQID", "revision": 9,
                                   "updated_at": 1, "deleted": False}], "has_more": False},
        {"missing": ["b1", "b2"]},
        {"users": 3, "items": 40, "blobs_bytes": 123456},
    ]
    for i, a in enumerate(answers):
        text = json.dumps(a)
        seed("json_fuzz", "answer-%d" % i, text)
        for reader in range(11):
            seed("sync_records_fuzz", "answer-%d-%d" % (i, reader), bytes([reader]) + text.encode())
    seed("json_fuzz", "numbers", "[0,-0,1.5e300,-9223372036854775808,18446744073709551615,1e-320]")
    seed("json_fuzz", "escapes", '{"a":"\\u00e9\\ud83d\\ude00\\n","b":[true,false,null]}')
    for i, args in enumerate([
        {"a": "text"}, {"a": ["x", "y"]}, {"a": True}, {"a": 42}, {"a": -7},
        {"a": "clone"}, {"a": "claude_code"}, {"a": {"length": 20, "digits": True}},
        {"a": {"name": "n", "value": "v", "note": None}},
        {"a": [{"path": "/tmp/x", "name": "x"}]},
        {"a": {"auto_lock_minutes": 5, "ssh_mode": "agent", "web_apps": []}},
    ]):
        seed("command_args_fuzz", "args-%d" % i, json.dumps(args))
    settings = {"auto_lock_minutes": 10, "clipboard_clear_secs": 30, "biometric_enabled": False,
                "shortcut_panel": "Ctrl+Shift+Space", "shortcut_lock": None, "repo_root": "/home/me/src",
                "repo_concurrency": 4, "repo_fetch_minutes": 30, "secret_auto": True,
                "secret_patterns": [".env", ".env.*"], "api_key_group": None,
                "api_key_targets": {"claude_code": True, "openai": False}, "ssh_mode": "agent",
                "ssh_agent_persist": False, "ssh_key_group": None, "file_cache_mb": 512,
                "file_strip_metadata": True, "quota_poll_minutes": 15, "quota_notify": True,
                "quota_renew_days": 3, "update_auto": True, "update_notified": None,
                "web_apps": [{"id": "w1", "name": "Docs", "url": "https://example.com"}]}
    seed("settings_fuzz", "settings", json.dumps(settings, indent=2))
    seed("settings_fuzz", "empty", "{}")


with tempfile.TemporaryDirectory() as work:
    keys(work)
    agent_requests(work)
key_texts()
envelopes()
json_texts()
