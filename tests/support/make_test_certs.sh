#!/bin/sh
# Makes the certificates of the HTTPS test server: a test CA, a server certificate it signs for
# loopback and every provider host, and a second CA that signs nothing (an untrusted trust store).
set -eu
out=$1
mkdir -p "$out"
cd "$out"
[ -f server.pem ] && [ -f other-ca.pem ] && exit 0
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
  -subj /CN=quota-test-ca -keyout ca.key -out ca.pem 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
  -subj /CN=quota-other-ca -keyout other-ca.key -out other-ca.pem 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
  -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=%s\n' "IP:127.0.0.1,DNS:localhost,DNS:api.anthropic.com,DNS:chatgpt.com,DNS:opencode.ai,DNS:api.kimi.com,DNS:api.kimi.ai,DNS:open.bigmodel.cn,DNS:api.z.ai,DNS:api.deepseek.com,DNS:kimi.example.test" > ext.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
  -extfile ext.cnf -out server.pem 2>/dev/null
