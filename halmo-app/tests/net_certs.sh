#!/bin/sh
# Makes the certificates of the fetch tests' TLS servers in the folder given:
# a test root with a certificate for 127.0.0.1 issued by it (server.pem,
# server.key, server-root.pem), and a second pair whose root the client is
# never told of (stranger.pem, stranger.key). Valid for two days. OPENSSL
# names the tool when it is not the one on the path.
set -eu
cd "$1"
openssl=${OPENSSL:-openssl}

make_pair() {
  "$openssl" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Halmo test root ($1)" -keyout "$1-root.key" -out "$1-root.pem" 2>/dev/null
  "$openssl" req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf '%s\n' 'basicConstraints=critical,CA:FALSE' 'keyUsage=critical,digitalSignature' \
    'extendedKeyUsage=serverAuth' 'subjectAltName=IP:127.0.0.1' > "$1.ext"
  "$openssl" x509 -req -in "$1.csr" -CA "$1-root.pem" -CAkey "$1-root.key" -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

make_pair server
make_pair stranger
