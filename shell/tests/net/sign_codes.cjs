// Signs enrollment code parts with Node's own Ed25519 (OpenSSL), independent of the shell's
// libsodium. Reads {"seed_file": path, "items": [{"payload": text, "padded": bool, "mode": m}]}
// on standard input and prints [{"payload_part": ..., "signature_part": ...}].
//   mode "valid"          an ordinary signature
//   mode "small-order-r"  R is the identity point and S = k·a: the cofactorless equation holds, but
//                         R has small order, which strict verification refuses
//   mode "s-plus-l"       a valid signature with the group order L added to S (not canonical)
'use strict';
const crypto = require('crypto');
const fs = require('fs');

const L = (1n << 252n) + 27742317777372353535851937790883648493n;
const request = JSON.parse(fs.readFileSync(0, 'utf8'));
const seed = Buffer.from(fs.readFileSync(request.seed_file, 'utf8').trim(), 'base64');
const privateKey = crypto.createPrivateKey({
  key: Buffer.concat([Buffer.from('302e020100300506032b657004220420', 'hex'), seed]),
  format: 'der',
  type: 'pkcs8',
});
const publicKey = crypto.createPublicKey(privateKey).export({ format: 'der', type: 'spki' }).subarray(-32);

const littleEndianToBig = (bytes) => BigInt('0x' + Buffer.from(bytes).reverse().toString('hex') || '0');
const bigToLittleEndian = (value) => Buffer.from(value.toString(16).padStart(64, '0'), 'hex').reverse();

function base64url(bytes, padded) {
  const text = Buffer.from(bytes).toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
  return padded ? text : text.replace(/=+$/, '');
}

function sign(message, mode) {
  if (mode === 'valid') return crypto.sign(null, message, privateKey);
  if (mode === 's-plus-l') {
    const signature = crypto.sign(null, message, privateKey);
    const s = littleEndianToBig(signature.subarray(32)) + L;
    return Buffer.concat([signature.subarray(0, 32), bigToLittleEndian(s)]);
  }
  if (mode === 'small-order-r') {
    const hashed = crypto.createHash('sha512').update(seed).digest();
    const clamped = Buffer.from(hashed.subarray(0, 32));
    clamped[0] &= 248;
    clamped[31] &= 127;
    clamped[31] |= 64;
    const a = littleEndianToBig(clamped);
    const identity = Buffer.alloc(32);
    identity[0] = 1;
    const k = littleEndianToBig(crypto.createHash('sha512').update(Buffer.concat([identity, publicKey, message])).digest()) % L;
    return Buffer.concat([identity, bigToLittleEndian((k * a) % L)]);
  }
  throw new Error('unknown mode ' + mode);
}

const answers = request.items.map((item) => {
  const payloadPart = base64url(Buffer.from(item.payload, 'utf8'), item.padded);
  const signature = sign(Buffer.from(payloadPart, 'ascii'), item.mode || 'valid');
  return { payload_part: payloadPart, signature_part: base64url(signature, item.padded) };
});
process.stdout.write(JSON.stringify(answers));
