// Measures whether the web view receives H.264 over WebRTC: a moving picture
// drawn on the canvas is sent from one peer connection to another inside the
// page, and the receiver's statistics show what arrived and how fast.
(function () {
  'use strict';

  var WIDTH = 1280;
  var HEIGHT = 720;
  var FPS = 25;
  var SECONDS = 20;
  var PASS_FPS = 20;
  var BARS = 12;
  var FAIL = 'KẾT LUẬN: KHÔNG ĐẠT — ';

  var canvas = document.getElementById('nguon');
  var video = document.getElementById('nhan');
  var button = document.getElementById('do-lai');
  var log = document.getElementById('nhat-ky');
  var draw = canvas.getContext('2d');
  var frame = 0;
  var running = false;

  function line(text) {
    log.textContent += text + '\n';
  }

  function pad(value, width) {
    return String(value).padStart(width, ' ');
  }

  function isH264(codec) {
    return String(codec.mimeType).toLowerCase() === 'video/h264';
  }

  function known(value) {
    return value === undefined || value === null ? '?' : value;
  }

  // Real motion for the encoder: bars moving at their own speeds with their
  // hue turning, and the frame number.
  function paint() {
    frame += 1;
    draw.fillStyle = '#102030';
    draw.fillRect(0, 0, WIDTH, HEIGHT);
    for (var i = 0; i < BARS; i++) {
      var speed = 2 + i * 1.5;
      var x = (frame * speed + i * 97) % (WIDTH + 140) - 140;
      var y = 30 + i * 55;
      draw.fillStyle = 'hsl(' + ((frame * 2 + i * 30) % 360) + ', 80%, 55%)';
      draw.fillRect(x, y, 140, 40);
    }
    draw.fillStyle = '#FFFFFF';
    draw.font = 'bold 48px sans-serif';
    draw.fillText('khung ' + frame, 40, HEIGHT - 40);
    window.requestAnimationFrame(paint);
  }

  function sleep(ms) {
    return new Promise(function (resolve) {
      window.setTimeout(resolve, ms);
    });
  }

  function inboundVideo(stats) {
    var found = null;
    stats.forEach(function (report) {
      if (report.type === 'inbound-rtp' && (report.kind === 'video' || report.mediaType === 'video')) found = report;
    });
    return found;
  }

  function hasWebRtc() {
    return typeof window.RTCPeerConnection === 'function' &&
      typeof window.RTCRtpReceiver === 'function' &&
      typeof window.RTCRtpReceiver.getCapabilities === 'function';
  }

  // Restricts the transceiver to H.264, with the receiver's list or, when that
  // is refused, the sender's.
  function forceH264(transceiver, receiving) {
    if (typeof transceiver.setCodecPreferences !== 'function') return false;
    try {
      transceiver.setCodecPreferences(receiving);
      return true;
    } catch (e) {
      try {
        var sending = window.RTCRtpSender.getCapabilities('video').codecs.filter(isH264);
        transceiver.setCodecPreferences(sending);
        return true;
      } catch (e2) {
        return false;
      }
    }
  }

  async function measure(connections) {
    var capabilities = window.RTCRtpReceiver.getCapabilities('video');
    var h264 = ((capabilities && capabilities.codecs) || []).filter(isH264);
    line('Cấu hình H.264 nhận được: ' + h264.length);
    h264.forEach(function (codec) {
      line('  ' + (codec.sdpFmtpLine || '(không có fmtp)'));
    });
    if (h264.length === 0) {
      line(FAIL + 'webview này không giải mã H.264 qua WebRTC.');
      return;
    }

    var stream = canvas.captureStream(FPS);
    var sender = new RTCPeerConnection();
    var receiver = new RTCPeerConnection();
    connections.push(sender, receiver);
    sender.onicecandidate = function (event) {
      if (event.candidate) receiver.addIceCandidate(event.candidate).catch(function () {});
    };
    receiver.onicecandidate = function (event) {
      if (event.candidate) sender.addIceCandidate(event.candidate).catch(function () {});
    };
    receiver.ontrack = function (event) {
      video.srcObject = event.streams[0] || new MediaStream([event.track]);
    };
    var transceiver = sender.addTransceiver(stream.getVideoTracks()[0], { direction: 'sendonly', streams: [stream] });
    line('Ép codec H.264: ' + (forceH264(transceiver, h264) ? 'được' : 'không được, để trình duyệt tự chọn'));

    await sender.setLocalDescription(await sender.createOffer());
    await receiver.setRemoteDescription(sender.localDescription);
    await receiver.setLocalDescription(await receiver.createAnswer());
    await sender.setRemoteDescription(receiver.localDescription);

    line('');
    line('giây | khung giải mã | khung/giây | rớt | cỡ hình');
    var last = null;
    var codec = null;
    var before = 0;
    for (var second = 1; second <= SECONDS; second++) {
      await sleep(1000);
      var stats = await receiver.getStats();
      var inbound = inboundVideo(stats);
      if (!inbound) {
        line(pad(second, 4) + ' | chưa có luồng vào');
        continue;
      }
      var decoded = inbound.framesDecoded || 0;
      line([
        pad(second, 4),
        pad(decoded, 13),
        pad(decoded - before, 10),
        pad(known(inbound.framesDropped), 3),
        known(inbound.frameWidth) + 'x' + known(inbound.frameHeight)
      ].join(' | '));
      before = decoded;
      last = inbound;
      if (inbound.codecId && stats.get(inbound.codecId)) codec = stats.get(inbound.codecId);
    }

    line('');
    if (!last) {
      line(FAIL + 'không có khung hình nào tới bên nhận trong ' + SECONDS + ' giây.');
      return;
    }
    var frames = last.framesDecoded || 0;
    var average = frames / SECONDS;
    var decodeMs = frames > 0 && typeof last.totalDecodeTime === 'number' ? (last.totalDecodeTime * 1000) / frames : null;
    var mime = codec && codec.mimeType ? codec.mimeType : null;
    var hardware = typeof last.powerEfficientDecoder === 'boolean' ? (last.powerEfficientDecoder ? 'có' : 'không') : '(webview không cho biết)';

    line('Codec thực tế: ' + (mime ? mime + (codec.sdpFmtpLine ? ' · ' + codec.sdpFmtpLine : '') : '(không đọc được)'));
    line('Bộ giải mã: ' + (last.decoderImplementation || '(webview không cho biết)'));
    line('Giải mã bằng phần cứng: ' + hardware);
    line('Trung bình: ' + average.toFixed(1) + ' khung/giây trên ' + FPS + ' khung/giây nguồn');
    line('Thời gian giải mã: ' + (decodeMs === null ? '(không đọc được)' : decodeMs.toFixed(2) + ' ms/khung'));
    line('Khung rớt: ' + known(last.framesDropped));
    line('');
    if (mime === null || !isH264(codec)) {
      line(FAIL + 'codec thực tế là ' + (mime || '(không đọc được)') + ', không phải H.264.');
    } else if (average >= PASS_FPS) {
      line('KẾT LUẬN: ĐẠT — H.264 qua WebRTC chạy ' + average.toFixed(1) + ' khung/giây ở ' +
        known(last.frameWidth) + 'x' + known(last.frameHeight) + '.');
    } else {
      line(FAIL + 'chỉ ' + average.toFixed(1) + ' khung/giây, dưới ngưỡng ' + PASS_FPS + '.');
    }
  }

  async function run() {
    if (running) return;
    running = true;
    var connections = [];
    try {
      log.textContent = '';
      line('Trình duyệt: ' + navigator.userAgent);
      if (!hasWebRtc()) {
        line(FAIL + 'webview này không có WebRTC.');
        return;
      }
      await measure(connections);
    } catch (e) {
      line(FAIL + 'lỗi khi đo: ' + (e && e.message ? e.message : String(e)));
    } finally {
      connections.forEach(function (connection) {
        connection.close();
      });
      running = false;
    }
  }

  window.requestAnimationFrame(paint);
  button.addEventListener('click', run);
  run();
})();
