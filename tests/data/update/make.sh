#!/bin/sh
# Remakes the signing fixtures: a test CA, two code-signing certificates it issued (the expected
# publisher and another one), a self-signed certificate with the expected publisher's name, and
# detached DER signatures of setup.sh by each signer. Private keys live only in a temporary folder.
set -eu
cd "$(dirname "$0")"
keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
days=36500

cat > "$keys/ext.cnf" <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[codesign]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[email]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$keys/$1.key"; }

newkey ca
openssl req -new -x509 -key "$keys/ca.key" -subj "/O=Corvale Test/CN=Corvale Test CA" -days $days \
  -config "$keys/ext.cnf" -extensions ca -out ca.pem

# issue NAME SUBJECT EXTENSIONS
issue() {
  newkey "$1"
  openssl req -new -key "$keys/$1.key" -subj "$2" -out "$keys/$1.csr"
  openssl x509 -req -in "$keys/$1.csr" -CA ca.pem -CAkey "$keys/ca.key" -CAcreateserial \
    -CAserial "$keys/ca.srl" -days $days -extfile "$keys/ext.cnf" -extensions "$3" -out "$keys/$1.pem"
}
issue publisher "/O=Corvale Test/CN=Corvale Test Publisher" codesign
issue other "/O=Corvale Test/CN=Someone Else" codesign
issue mailer "/O=Corvale Test/CN=Corvale Test Publisher" email

# The expected publisher's name on a certificate that no trusted CA issued.
newkey rogue
openssl req -new -x509 -key "$keys/rogue.key" -subj "/O=Corvale Test/CN=Corvale Test Publisher" \
  -days $days -config "$keys/ext.cnf" -extensions codesign -out "$keys/rogue.pem"

# sign SIGNER OUTPUT
sign() {
  openssl cms -sign -binary -in setup.sh -signer "$keys/$1.pem" -inkey "$keys/$1.key" \
    -outform DER -out "$2"
}
sign publisher setup.sh.p7s
sign other setup.sh.other.p7s
sign mailer setup.sh.mailer.p7s
sign rogue setup.sh.rogue.p7s
cp "$keys/publisher.pem" publisher.pem
