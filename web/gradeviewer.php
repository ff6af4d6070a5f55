<html>
<head>
<meta http-equiv="content-type" content="text/html; charset=utf-8" />
<title>TEV10 Grade Viewer</title>
<style type="text/css">
table {
	border-collapse: separate;
	border-spacing: 5px 2px;
	font-family: Tahoma;
	font-size: 10pt;
	border: 1px solid black;
}
tr:nth-child(even) {
	background-color: #E0E0E0;
}
th {
	background-color: #ff794d;
	color: white;
}
table#t01 {
	border-collapse: separate;
	border-spacing: 5px 2px;
	width: 100%;
	background-color: #FBD4B4;
	font-family: Tahoma;
	font-size: 10pt;
	border: 0px;
}
table#t01 tr:nth-child(even) {
	background-color: white;
}
.styleOrange {
	background-color: #FBD4B4;
}
.styleSkyBlue {
	background-color: #B9DCFF;
}
</style>
</head>
<body>
<div align=center>
<?php
// Every value from the documents goes out through h(): names may hold markup.
function h($text) {
	return htmlspecialchars((string)$text, ENT_QUOTES, 'UTF-8');
}

// The children of an element, none when the element is missing.
function childNodes($node) {
	$children = $node->children();
	return $children === null ? array() : $children;
}

// A document beside this page, or false when it is missing or not well-formed.
function loadDocument($name) {
	$path = __DIR__ . '/' . $name;
	if (!is_file($path)) {
		return false;
	}
	libxml_use_internal_errors(true);
	$document = simplexml_load_file($path, 'SimpleXMLElement', LIBXML_NONET);
	libxml_clear_errors();
	return $document;
}

// A posted field as text; a missing or non-text field reads as empty text.
function postedText($fields, $name) {
	return isset($fields[$name]) && is_string($fields[$name]) ? $fields[$name] : '';
}

// The key a code is filed under: == takes two numeric texts as equal when
// their values are, so a numeric text goes by its value as a double (-0 as 0)
// and any other text by its bytes. Codes that == finds equal share a key.
function lookupKey($code) {
	if (preg_match('/\A[ \t\n\r\x0B\f]*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?[ \t\n\r\x0B\f]*\z/', $code)) {
		$value = (float)$code;
		// Not "+ 0.0": opcache folds that away and keeps -0.
		return 'n' . pack('E', $value == 0 ? 0.0 : $value);
	}
	return 's' . $code;
}

// The catalogue's subjects under the keys of their identifiers, in document
// order: a result's subjects are looked for among those of its key only.
function subjectsByKey($subjects) {
	$byKey = array();
	foreach (childNodes($subjects) as $subject) {
		$byKey[lookupKey((string)$subject->I)][] = $subject;
	}
	return $byKey;
}

// The time of day; the tests move it through marksend_clock().
function now() {
	return function_exists('marksend_clock') ? marksend_clock() : time();
}

// A file beside this page opened for reading, or false. Only a regular file:
// opening a pipe would hold the worker until something writes into it.
function openRegular($name) {
	$path = __DIR__ . '/' . $name;
	return is_file($path) ? @fopen($path, 'rb') : false;
}

// The look-up index's layout, as export/lookup_index.h writes it: a header
// line of INDEX_HEADER_FIELDS fields, then one record per Std element of
// INDEX_RECORD_BYTES bytes: the code's hash (INDEX_HASH_DIGITS hex digits),
// a space, the offset (INDEX_OFFSET_DIGITS digits), a space, the length
// (INDEX_LENGTH_DIGITS digits), CR LF.
const INDEX_HEADER_FIELDS = 8;
const INDEX_HASH_DIGITS = 16;
const INDEX_OFFSET_AT = 17;
const INDEX_OFFSET_DIGITS = 12;
const INDEX_LENGTH_AT = 30;
const INDEX_LENGTH_DIGITS = 8;
const INDEX_RECORD_BYTES = 40;

// The student elements filed under the typed code in the look-up index, and
// the catalogue, read through handles opened before the index is trusted:
// array(catalogue, students); null without a usable index; false when the
// index belongs to other documents than those beside it; 'torn' when it
// belongs to one of them only, or is missing, while an export's journal says
// its files are being put in place (or were, when the export was cut off).
function readIndexed($id, $bdate) {
	$results = openRegular('tev10xml.xml');
	$catalogue = openRegular('subjectxml.xml');
	$index = openRegular('.htmarksend-index');
	if ($index === false) {
		// Without an index to tell them apart, documents under a journal may be from two exports.
		return is_file(__DIR__ . '/.htmarksend-journal') ? 'torn' : null;
	}
	if ($results === false || $catalogue === false) {
		return false;
	}
	$header = fgets($index, 512);
	$fields = explode(' ', rtrim((string)$header, "\r\n"));
	if (count($fields) !== INDEX_HEADER_FIELDS || $fields[0] !== "\xEF\xBB\xBFMARKSEND-INDEX" || $fields[1] !== '1') {
		return null;
	}
	$catalogueText = stream_get_contents($catalogue);
	$belongs = indexBelongs($fields, $results, $catalogueText);
	if ($belongs !== true) {
		return $belongs;
	}
	$count = (int)$fields[7];
	$first = strlen($header);
	$indexFile = fstat($index);
	if ($indexFile['size'] !== $first + INDEX_RECORD_BYTES * $count) {
		return null;
	}
	$students = readStudents($index, $first, $count, hash('fnv1a64', lookupKey($id)), $results, $id, $bdate);
	if ($students === false) {
		return false;
	}
	libxml_use_internal_errors(true);
	$subjects = simplexml_load_string($catalogueText, 'SimpleXMLElement', LIBXML_NONET);
	libxml_clear_errors();
	return array($subjects, $students);
}

// Whether the index's header names the two documents beside it: true; false
// when it names others; 'torn' when it names one of them only while an
// export's journal is there.
function indexBelongs($fields, $results, $catalogueText) {
	$file = fstat($results);
	$resultsMatch = (string)$file['size'] === $fields[2] && (string)$file['mtime'] === $fields[3]
		&& ($fields[4] === '0' || (string)$file['ino'] === $fields[4]);
	$catalogueMatch = (string)strlen($catalogueText) === $fields[5] && hash('fnv1a64', $catalogueText) === $fields[6];
	if ($resultsMatch && $catalogueMatch) {
		return true;
	}
	// One document of the index's export beside one of another: a publish
	// under way or cut off, unless a person put one there by hand.
	return $resultsMatch !== $catalogueMatch && is_file(__DIR__ . '/.htmarksend-journal') ? 'torn' : false;
}

// The number of the first of the count records (after the header's first
// bytes) whose hash is not below hash: its records follow in document order.
function firstRecord($index, $first, $count, $hash) {
	$low = 0;
	$high = $count;
	while ($low < $high) {
		$middle = ($low + $high) >> 1;
		fseek($index, $first + INDEX_RECORD_BYTES * $middle);
		if (strcmp(fread($index, INDEX_HASH_DIGITS), $hash) < 0) {
			$low = $middle + 1;
		} else {
			$high = $middle;
		}
	}
	return $low;
}

// The Std elements that the records under hash point at in the results
// document, parsed one by one; false when one cannot be read or parsed. A
// code without a record costs what one with a record does: the student of
// the record where it would be is read, parsed and compared, and set aside,
// so the time of an answer does not tell a real code from a missing one.
function readStudents($index, $first, $count, $hash, $results, $id, $bdate) {
	libxml_use_internal_errors(true);
	$students = array();
	$record = firstRecord($index, $first, $count, $hash);
	fseek($index, $first + INDEX_RECORD_BYTES * $record);
	for (; $record < $count; $record++) {
		$line = fread($index, INDEX_RECORD_BYTES);
		if (substr($line, 0, INDEX_HASH_DIGITS) !== $hash) {
			break;
		}
		$student = readStudent($line, $results);
		if ($student === false) {
			return false;
		}
		$students[] = $student;
	}
	if ($students === array() && $count > 0) {
		fseek($index, $first + INDEX_RECORD_BYTES * min($record, $count - 1));
		$decoy = readStudent(fread($index, INDEX_RECORD_BYTES), $results);
		if ($decoy !== false) {
			unlocks($decoy->Psn, $id, $bdate);
			lookupKey((string)$decoy->Psn->Co);
		}
	}
	return $students;
}

// The Std element that an index record points at, parsed; false when it
// cannot be read or parsed.
function readStudent($line, $results) {
	$length = (int)substr($line, INDEX_LENGTH_AT, INDEX_LENGTH_DIGITS);
	$text = stream_get_contents($results, $length, (int)substr($line, INDEX_OFFSET_AT, INDEX_OFFSET_DIGITS));
	$student = $text !== false && strlen($text) === $length
		? simplexml_load_string($text, 'SimpleXMLElement', LIBXML_NONET) : false;
	if ($student === false) {
		libxml_clear_errors();
	}
	return $student;
}

// Whether an export has just written into this folder: then an index that
// does not match is one whose documents are being put in place.
function justPublished() {
	clearstatcache();
	$newest = 0;
	foreach (array('tev10xml.xml', 'subjectxml.xml', '.htmarksend-index', '.htmarksend-journal') as $name) {
		$newest = max($newest, (int)@filemtime(__DIR__ . '/' . $name));
	}
	return $newest >= time() - 10;
}

// The index narrows the scan to the typed code's students; without an index
// that belongs to the documents beside it, null, and every student is
// scanned; 'torn' while the documents are from two exports.
function indexedLookUp($id, $bdate) {
	for ($attempt = 0; $attempt < 50; $attempt++) {
		$found = readIndexed($id, $bdate);
		if ($found !== false && $found !== 'torn') {
			return $found;
		}
		if (!justPublished()) {
			break;
		}
		usleep(20000);
	}
	return $found === 'torn' ? 'torn' : null;
}

// The students of the results document that the typed code and date unlock,
// read one element at a time, so that a look-up holds one student's elements
// however large the school (libxml's memory is not under memory_limit);
// false when the document is missing or not well-formed, as a whole parse
// would find it.
function scanResults($id, $bdate) {
	$path = __DIR__ . '/tev10xml.xml';
	if (!is_file($path)) {
		return false;
	}
	libxml_use_internal_errors(true);
	if (!class_exists('XMLReader') || !class_exists('DOMDocument')) {
		$document = loadDocument('tev10xml.xml');
		$found = array();
		foreach ($document === false ? array() : childNodes($document) as $student) {
			if (unlocks($student->Psn, $id, $bdate)) {
				$found[] = $student;
			}
		}
		return $document === false ? false : $found;
	}
	libxml_clear_errors();
	$reader = new XMLReader();
	if (!@$reader->open($path, null, LIBXML_NONET)) {
		return false;
	}
	$owner = new DOMDocument();
	$found = array();
	$node = null;
	$more = $reader->read();
	while ($more) {
		if ($reader->nodeType !== XMLReader::ELEMENT || $reader->depth !== 1) {
			$more = $reader->read();
			continue;
		}
		$node = @$reader->expand($owner);
		if ($node === false) {
			break;
		}
		$student = simplexml_import_dom($node);
		if (unlocks($student->Psn, $id, $bdate)) {
			$found[] = $student;
		}
		$more = $reader->next();
	}
	$reader->close();
	$whole = $node !== false;
	foreach (libxml_get_errors() as $error) {
		$whole = $whole && $error->level !== LIBXML_ERR_FATAL;
	}
	libxml_clear_errors();
	return $whole ? $found : false;
}

// Whether a document's text is blank: white space, Unicode's blanks (a
// no-break space, say) and invisible spaces included.
function isBlank($text) {
	return trim($text) === ''
		|| preg_match('/\A[\s\p{Z}\x{180E}\x{200B}-\x{200D}\x{2060}\x{FEFF}]*\z/u', $text) === 1;
}

// A record is shown only for its code and birth date; one without either is
// never shown, since anyone could type the date of a missing value.
function unlocks($person, $id, $bdate) {
	$code = (string)$person->Co;
	$born = (string)$person->BD;
	if (isBlank($code) || isBlank($born) || $born === '30/12/2442') {
		return false;
	}
	// Loose equality on texts: a code typed with leading zeros still matches,
	// while a date with slashes must match character for character.
	return $code == $id && $born == $bdate;
}

// The guess count, per typed code (under its key, so 0042 and 42 count as
// one) and per client, where a client is its network: an IPv4 /24, an IPv6
// /56 (an IPv4 address written as IPv6 as the IPv4 one).
// - From one network the first FREE failures of a code are free, then each
//   one locks the code for that network for 1, 2, 4 ... minutes, at most
//   LONGEST; the network's count of the code is forgotten a day after its
//   last failure: at most 37 failures a day.
// - From all networks together a code takes at most CEILING failures in a
//   day (from its first failure), then it is refused until that day is over.
// - A browser that was shown a code's records holds a cookie signed under the
//   site's secret; its look-ups of that code go by the code's one device
//   count alone (FREE and the locks again, shared by every browser holding a
//   cookie of the code), never by the networks' counts, the ceiling or the
//   flood limit, so no one else's failures lock it out.
// - A network gets at most FLOOD failures an hour across all codes; past that
//   its look-ups are refused before anything is read.
// A look-up is counted as a failure before it is looked at, and the count is
// put back when it shows a record; so no answer is given for a guess whose
// failure could not be kept. When the count cannot be kept (no folder, a
// full disk, a link where a state file should be, a full table) the look-up
// is refused, and the server's error log says why once a minute. The code is
// held from the check to the count, so parallel guesses wait their turn; a
// success clears only what is its own, so a code that shares another's key
// cannot reset that one's count.
class GuessCount {
	const FREE = 8;
	const LONGEST = 3600;
	const CEILING = 100;
	const FLOOD = 1000;
	const HOUR = 3600;
	const DAY = 86400;
	const DEVICE_LIFE = 31536000;  // a year of results days
	const BUSY = 60;  // the wait given when the count cannot be kept
	private $store;
	private $key;
	private $slots;
	private $device;
	private $before = null;  // the records as they were before the look-up was counted

	function __construct($id, $address, $cookies) {
		$this->store = GuessStore::open();
		$this->key = lookupKey($id);
		$secret = $this->store->secret();
		$this->device = $secret !== null && holdsDevice($secret, $this->key, $cookies);
		// [count, lock's end or window's start, forgotten at] of each
		$this->slots = $this->device ? array('d' => "d\0" . $this->key) : array(
			'n' => "n\0" . clientNetwork($address),
			'a' => "a\0" . $this->key . "\0" . clientNetwork($address),
			'c' => "c\0" . $this->key);
	}

	// Seconds until the code may be tried again by this client; 0 when it may
	// be now, and then the look-up is counted as a failure and the code held
	// until finish().
	function admit() {
		if ($this->store->secret() === null || !$this->store->hold("held\0" . $this->key)) {
			return self::BUSY;
		}
		$wait = 0;
		$before = null;
		$kept = $this->store->update($this->slots, function ($records) use (&$wait, &$before) {
			$records = self::current($records);
			$wait = self::wait($records);
			if ($wait > 0) {
				return null;
			}
			$before = $records;
			return self::failed($records);
		});
		if (!$kept) {
			$wait = self::BUSY;
		}
		if ($wait > 0) {
			$this->store->release();
		} else {
			$this->before = $before;
		}
		return $wait;
	}

	// Ends an admitted look-up: one that showed a record, or nothing at all
	// (looked), has its count put back, and one that showed a record gives the
	// browser the code's cookie. A success that left no record under the key
	// unshown (alone) also clears the client's count of the code. (The cookie
	// of a key that two students share lets one of them guess the other's date
	// only on the key's one device count: as one more network would.)
	function finish($shown, $alone, $looked = true) {
		if ($this->before === null) {
			return;
		}
		$before = $this->before;
		$this->before = null;
		if ($shown || !$looked) {
			$clear = $shown && $alone;
			$this->store->update($this->slots, function ($records) use ($before, $clear) {
				foreach ($records as $kind => $record) {
					if ($kind === 'n') {
						// Others of the network may have counted meanwhile: one less.
						$records[$kind] = array(max(0, $record[0] - 1), $record[1], $record[2]);
					} else {
						$records[$kind] = $clear && $kind !== 'c' ? array(0, 0, 0) : $before[$kind];
					}
				}
				return $records;
			});
		}
		$this->store->release();
		if ($shown) {
			giveDevice($this->store->secret(), $this->key);
		}
	}

	// Records past their time read as none.
	private static function current($records) {
		foreach ($records as $kind => $record) {
			if ($record[2] <= now()) {
				$records[$kind] = array(0, 0, 0);
			}
		}
		return $records;
	}

	private static function wait($records) {
		$now = now();
		if (isset($records['d'])) {
			return max(0, $records['d'][1] - $now);
		}
		list($network, $address, $code) = array($records['n'], $records['a'], $records['c']);
		return max(0, $address[1] - $now, $code[0] >= self::CEILING ? $code[1] + self::DAY - $now : 0,
			$network[0] >= self::FLOOD ? $network[1] + self::HOUR - $now : 0);
	}

	// The records once this look-up has failed.
	private static function failed($records) {
		$now = now();
		foreach ($records as $kind => $record) {
			if ($kind === 'a' || $kind === 'd') {
				$count = $record[0] + 1;
				$until = $count >= self::FREE ? $now + min(self::LONGEST, 60 << min(6, $count - self::FREE)) : $record[1];
				$records[$kind] = array($count, $until, $now + self::DAY);
			} else {
				$length = $kind === 'c' ? self::DAY : self::HOUR;
				$start = $record[0] === 0 ? $now : $record[1];
				$records[$kind] = array($record[0] + 1, $start, $start + $length);
			}
		}
		return $records;
	}
}

// The part of a client address that one person is assumed to hold: the /24
// of an IPv4 address (also written as IPv6, ::ffff:a.b.c.d), the /56 of an
// IPv6 one (a home is given a /56 or a /64, a phone a /64).
function clientNetwork($address) {
	$packed = @inet_pton((string)$address);
	if ($packed === false) {
		return (string)$address;
	}
	if (strlen($packed) === 16 && substr($packed, 0, 12) === str_repeat("\0", 10) . "\xFF\xFF") {
		$packed = substr($packed, 12);
	}
	return strlen($packed) === 4 ? inet_ntop(substr($packed, 0, 3) . "\0") . '/24'
		: inet_ntop(substr($packed, 0, 7) . str_repeat("\0", 9)) . '/56';
}

// The device cookie of a code: its name and value are keyed by the site's
// secret, and the value signs the code's key and the time it was given.
function deviceCookieName($secret, $key) {
	return 'marksend_' . substr(hash_hmac('sha256', "cookie\0" . $key, $secret), 0, 16);
}

function deviceCookie($secret, $key, $given) {
	return $given . '.' . substr(hash_hmac('sha256', "device\0" . $key . "\0" . $given, $secret), 0, 32);
}

function holdsDevice($secret, $key, $cookies) {
	$name = deviceCookieName($secret, $key);
	$value = isset($cookies[$name]) && is_string($cookies[$name]) ? $cookies[$name] : '';
	if (preg_match('/\A(\d{1,10})\.[0-9a-f]{32}\z/', $value, $parts) !== 1) {
		return false;
	}
	$given = (int)$parts[1];
	return $given <= now() + 60 && $given > now() - GuessCount::DEVICE_LIFE
		&& hash_equals(deviceCookie($secret, $key, $given), $value);
}

// Sends the code's cookie, renewed: only while PHP still buffers the page's
// beginning (its byte-order mark and head come before any code). Without
// output buffering the header cannot go, and the error log says so.
function giveDevice($secret, $key) {
	if (headers_sent()) {
		logOnce('buffering', 'Marksend grade viewer: output_buffering is off, so no device cookie can be given:'
			. ' a student\'s own browser can then be locked out by others\' guesses; set output_buffering = 4096.',
			GuessStore::logFolder());
		return;
	}
	$folder = isset($_SERVER['SCRIPT_NAME']) ? dirname((string)$_SERVER['SCRIPT_NAME']) : '/';
	$path = preg_match('#\A/[A-Za-z0-9._~/%-]*\z#', $folder) === 1 ? rtrim($folder, '/') . '/' : '/';
	$secure = isset($_SERVER['HTTPS']) && $_SERVER['HTTPS'] !== '' && strtolower((string)$_SERVER['HTTPS']) !== 'off';
	header('Set-Cookie: ' . deviceCookieName($secret, $key) . '=' . deviceCookie($secret, $key, now())
		. '; Max-Age=' . GuessCount::DEVICE_LIFE . '; Path=' . $path . '; HttpOnly; SameSite=Strict'
		. ($secure ? '; Secure' : ''), false);
}

// One line to the server's error log, at most once a minute per reason; the
// mark is kept in folder, or without one in a few bytes of shared memory
// (without those, every time rather than never).
function logOnce($reason, $message, $folder) {
	$minute = (string)intdiv(now(), 60);
	if ($folder !== null) {
		$file = openState($folder . '/.htlogged-' . $reason, true);
		if ($file !== false && flock($file, LOCK_EX)) {
			$last = stream_get_contents($file);
			if ($last !== $minute) {
				ftruncate($file, 0);
				rewind($file);
				@fwrite($file, $minute);
				error_log($message);
			}
			fclose($file);
			return;
		}
	}
	$memory = function_exists('shmop_open') ? @shmop_open(ftok(__FILE__, $reason[0]), 'c', 0600, 16) : false;
	if ($memory === false) {
		error_log($message);
		return;
	}
	if (rtrim(shmop_read($memory, 0, 16), "\0") !== $minute) {
		shmop_write($memory, str_pad($minute, 16, "\0"), 0);
		error_log($message);
	}
}

// A state file opened for reading and writing (for reading only when write is
// false), never through a link and only when it is a regular file; made when
// missing and create is set. false when it cannot be (the reason in why).
function openState($path, $create, &$why = null, $write = true) {
	clearstatcache(true, $path);
	$found = @lstat($path);
	if ($found === false) {
		// O_EXCL: fails on any name already there, a link included.
		$file = $create ? @fopen($path, 'x+b') : false;
		clearstatcache(true, $path);
		// Made meanwhile by a worker beside this one: then opened as any other.
		if ($file !== false || !$create || ($found = @lstat($path)) === false) {
			$why = $file === false ? 'cannot be made' : null;
			return $file;
		}
	}
	if (($found['mode'] & 0170000) !== 0100000) {
		$why = ($found['mode'] & 0170000) === 0120000 ? 'link' : 'not a file';
		return false;
	}
	$file = @fopen($path, $write ? 'r+b' : 'rb');
	if ($file === false) {
		$why = 'cannot be opened';
		return false;
	}
	$opened = fstat($file);
	if ($opened['ino'] !== $found['ino'] || $opened['dev'] !== $found['dev']) {
		fclose($file);
		$why = 'link';
		return false;
	}
	return $file;
}

// The site's secret: MARKSEND_SECRET from the web server, else the random
// .htmarksend-secret beside the pages (made on first use when the server can
// write there); null when neither can be had. It keys the count and signs
// the device cookies, so two sites never share a count whatever their paths.
function siteSecret() {
	static $secret = false;
	if ($secret !== false) {
		return $secret;
	}
	$given = serverSetting('MARKSEND_SECRET');
	if (strlen($given) >= 16) {
		return $secret = hash('sha256', "marksend\0" . $given, true);
	}
	$path = __DIR__ . '/.htmarksend-secret';
	$file = openState($path, true, $why, false);
	if ($file !== false && fstat($file)['size'] === 0) {
		// Made just now (here or by a request beside this one): written under the lock.
		fclose($file);
		$file = openState($path, false);
	}
	$secret = null;
	if ($file !== false && flock($file, LOCK_EX)) {
		$bytes = stream_get_contents($file);
		if (strlen($bytes) === 0 && @fwrite($file, $made = random_bytes(32)) === 32 && fflush($file)) {
			$bytes = $made;
		}
		$secret = strlen($bytes) >= 32 ? hash('sha256', "marksend\0" . $bytes, true) : null;
	}
	if ($file !== false) {
		fclose($file);
	}
	return $secret;
}

// A setting the web server passes (fastcgi_param, SetEnv, env[] of a pool).
function serverSetting($name) {
	$value = isset($_SERVER[$name]) ? $_SERVER[$name] : getenv($name);
	return is_string($value) ? $value : '';
}

// Where the guess count lives: Redis when the web server passes MARKSEND_REDIS
// (one count for several servers), else a folder of the server user's own,
// in the temporary folder or beside the pages. Records sit in a fixed table
// of buckets of 8 slots, found by a hash keyed by the site's secret, so the
// state never grows and a look-up reads and writes three buckets. A record
// is never pushed out while it is in force: a new one takes a free or spent
// slot, and when its bucket has none the update fails and the look-up is
// refused. Devices' records have buckets of their own, which no flood of
// guesses can fill. One request, one thread. This base class keeps nothing.
class GuessStore {
	const WAYS = 8;
	const RECORD = 20;  // fingerprint 8, count 4, until or start 4, forgotten at 4
	protected $secret = null;
	private static $logFolder = null;

	static function open() {
		$url = serverSetting('MARKSEND_REDIS');
		return $url !== '' ? new RedisGuessStore($url) : FolderGuessStore::open();
	}

	// The site's secret, or the store's own; null when no count can be kept.
	function secret() {
		return $this->secret;
	}

	// The folder for the once-a-minute marks of the log.
	static function logFolder($folder = null) {
		if ($folder !== null) {
			self::$logFolder = $folder;
		}
		return self::$logFolder;
	}

	// change(records) gets [count, until, forgotten at] per slot and returns the
	// new records, or null to leave them; runs with the buckets held. False
	// when the change could not be kept.
	function update($slots, $change) {
		return false;
	}

	// Holds name (other requests for it wait) until release(); false when it
	// cannot be held.
	function hold($name) {
		return false;
	}

	function release() {
	}

	// The buckets of the table (a power of two): MARKSEND_COUNT_BUCKETS, else
	// 65,536 (524,288 records, 10 MB); and as many eighths for devices.
	protected static function buckets() {
		$given = (int)serverSetting('MARKSEND_COUNT_BUCKETS');
		return $given >= 16 && $given <= 1048576 && ($given & ($given - 1)) === 0 ? $given : 65536;
	}

	protected static function deviceBuckets() {
		return max(16, self::buckets() >> 3);
	}

	protected static function tableBytes() {
		return (self::buckets() + self::deviceBuckets()) * self::WAYS * self::RECORD;
	}

	// Which of 64 locks stands for name.
	protected function stripe($name) {
		return ord(hash_hmac('sha256', $name, $this->secret, true)[0]) % 64;
	}

	// Applies change to the buckets (index => bytes): the buckets it changed,
	// or false when a new record finds no free slot.
	protected function apply($slots, $change, $buckets) {
		$places = array();
		$records = array();
		foreach ($slots as $kind => $slot) {
			$places[$kind] = $this->placeOf($slot);
			$records[$kind] = self::find($buckets[$places[$kind][0]], $places[$kind][1])[1];
		}
		$changed = $change($records);
		if ($changed === null) {
			return array();
		}
		$written = array();
		foreach ($places as $kind => $place) {
			$bucket = self::place(isset($written[$place[0]]) ? $written[$place[0]] : $buckets[$place[0]], $place[1], $changed[$kind]);
			if ($bucket === false) {
				logOnce('table', 'Marksend grade viewer: the guess count\'s table has no free slot in a bucket (a flood of'
					. ' guesses, or MARKSEND_COUNT_BUCKETS too small); look-ups that need one are refused.', self::logFolder());
				return false;
			}
			$written[$place[0]] = $bucket;
		}
		return $written;
	}

	// The bucket indexes the slots fall in.
	protected function bucketsOf($slots) {
		$indexes = array();
		foreach ($slots as $slot) {
			$indexes[$this->placeOf($slot)[0]] = true;
		}
		return array_keys($indexes);
	}

	// [bucket index, fingerprint] of a slot name, under the site's secret.
	private function placeOf($slot) {
		$hash = hash_hmac('sha256', $slot, $this->secret, true);
		$bucket = unpack('N', substr($hash, 8, 4))[1];
		return array($slot[0] === 'd' ? self::buckets() + $bucket % self::deviceBuckets() : $bucket % self::buckets(),
			substr($hash, 0, 8));
	}

	// [way, record] of a fingerprint in a bucket; way -1 and an empty record when absent.
	private static function find($bucket, $fingerprint) {
		for ($way = 0; $way < self::WAYS; $way++) {
			$bytes = substr($bucket, $way * self::RECORD, self::RECORD);
			if (strlen($bytes) === self::RECORD && substr($bytes, 0, 8) === $fingerprint) {
				$record = unpack('Ncount/Nuntil/Nforgotten', substr($bytes, 8));
				return array($way, array($record['count'], $record['until'], $record['forgotten']));
			}
		}
		return array(-1, array(0, 0, 0));
	}

	// The bucket with record stored under fingerprint (an empty record frees
	// its slot); false when a new record finds no empty or forgotten slot.
	private static function place($bucket, $fingerprint, $record) {
		$bucket = str_pad(substr($bucket, 0, self::WAYS * self::RECORD), self::WAYS * self::RECORD, "\0");
		$way = self::find($bucket, $fingerprint)[0];
		$empty = $record[2] <= now();
		if ($way < 0 && $empty) {
			return $bucket;
		}
		for ($i = 0; $way < 0 && $i < self::WAYS; $i++) {
			$other = unpack('a8fingerprint/Ncount/Nuntil/Nforgotten', substr($bucket, $i * self::RECORD, self::RECORD));
			if ($other['fingerprint'] === str_repeat("\0", 8) || $other['forgotten'] <= now()) {
				$way = $i;
			}
		}
		if ($way < 0) {
			return false;
		}
		$bytes = $empty ? str_repeat("\0", self::RECORD) : $fingerprint . pack('NNN', $record[0], $record[1], $record[2]);
		return substr_replace($bucket, $bytes, $way * self::RECORD, self::RECORD);
	}
}

// The table in a file of a folder that only the server's user can enter. A
// lock on the file makes each update atomic; a lock on one of 64 files holds
// a code. No state file is opened through a link.
class FolderGuessStore extends GuessStore {
	private $folder;
	private $held = null;

	// The store of the first folder that can be the count's; without one, a
	// store that keeps nothing (look-ups are then refused).
	static function open() {
		static $opened = null;
		if ($opened !== null) {
			return $opened;
		}
		$user = function_exists('posix_geteuid') ? posix_geteuid() : null;
		$secret = siteSecret();
		$candidates = array(__DIR__ . '/.htmarksend-count');
		if ($user !== null) {
			// Named under the site's secret when there is one, so that nobody can take the name first.
			$name = $secret !== null ? hash_hmac('sha256', "folder\0" . $user, $secret) : hash('sha256', __DIR__ . "\0" . $user);
			array_unshift($candidates, sys_get_temp_dir() . '/marksend-count-' . substr($name, 0, 16));
		}
		$reasons = array();
		foreach ($candidates as $folder) {
			$why = self::ownFolder($folder, $user);
			if ($why === null) {
				$store = new FolderGuessStore($folder, $secret);
				if ($store->secret !== null) {
					return $opened = $store;
				}
				$why = 'its hash key cannot be kept';
			}
			$reasons[] = $folder . ': ' . $why;
			if ($why === 'taken by another user') {
				logOnce('foreign', 'Marksend grade viewer: ' . $folder . ' was made by another user and is not used;'
					. ' give MARKSEND_SECRET or a private temporary folder.', null);
			}
		}
		logOnce('none', 'Marksend grade viewer: no folder can hold the guess count (' . implode('; ', $reasons)
			. '); look-ups are refused until the web server\'s user can write one of them.', null);
		return $opened = new GuessStore();
	}

	// Null when folder is one made here, or a real folder of mode 0700 owned
	// by the server's user; else why it is not used: one made by anyone else
	// (a file, a link, an open folder in a shared temporary folder) never is.
	private static function ownFolder($folder, $user) {
		clearstatcache();
		// Another worker may make it between the lstat and the mkdir: then it is checked as any other.
		if (@lstat($folder) === false && !@mkdir($folder, 0700) && @lstat($folder) === false) {
			return 'cannot be made';
		}
		$info = @lstat($folder);
		if ($info === false || ($info['mode'] & 0170000) !== 0040000 || ($info['mode'] & 0777) !== 0700
			|| ($user !== null && $info['uid'] !== $user)) {
			return 'taken by another user';
		}
		return is_writable($folder) ? null : 'cannot be written';
	}

	private function __construct($folder, $secret) {
		$this->folder = $folder;
		GuessStore::logFolder($folder);
		$this->secret = $secret !== null ? $secret : $this->ownKey();
	}

	function folder() {
		return $this->folder;
	}

	function hold($name) {
		$why = null;
		$file = openState($this->folder . '/.htheld-' . $this->stripe($name), true, $why);
		if ($file === false || !flock($file, LOCK_EX)) {
			$this->cannotKeep('.htheld-' . $this->stripe($name), $why);
			return false;
		}
		$this->held = $file;
		return true;
	}

	function release() {
		if ($this->held !== null) {
			fclose($this->held);
			$this->held = null;
		}
	}

	function update($slots, $change) {
		$why = null;
		$file = openState($this->folder . '/.htslots', true, $why);
		if ($file === false || !flock($file, LOCK_EX)) {
			$this->cannotKeep('.htslots', $why);
			return false;
		}
		$size = self::tableBytes();
		$bucketBytes = self::WAYS * self::RECORD;
		// Sparse: a new table costs no disk until used. A table of another size
		// (MARKSEND_COUNT_BUCKETS changed) starts again.
		if (fstat($file)['size'] !== $size && !(ftruncate($file, 0) && ftruncate($file, $size))) {
			fclose($file);
			$this->cannotKeep('.htslots', 'cannot be sized');
			return false;
		}
		$buckets = array();
		foreach ($this->bucketsOf($slots) as $index) {
			fseek($file, $index * $bucketBytes);
			$buckets[$index] = (string)fread($file, $bucketBytes);
		}
		$written = $this->apply($slots, $change, $buckets);
		$kept = $written !== false;
		foreach ($kept ? $written : array() as $index => $bytes) {
			fseek($file, $index * $bucketBytes);
			$kept = $kept && @fwrite($file, $bytes) === strlen($bytes);
		}
		$kept = $kept && fflush($file);
		fclose($file);
		if ($written !== false && !$kept) {
			$this->cannotKeep('.htslots', 'cannot be written (is the disk full?)');
		}
		return $kept;
	}

	private function cannotKeep($name, $why) {
		logOnce($why === 'link' ? 'link' : 'write', 'Marksend grade viewer: the guess count\'s ' . $this->folder . '/'
			. $name . ' ' . ($why === 'link' ? 'is a link, which is never followed' : $why)
			. '; look-ups are refused until it can be kept.', $this->folder);
	}

	// The folder's own hash key, made on first use, when the site has no secret.
	private function ownKey() {
		$why = null;
		$file = openState($this->folder . '/.htkey', true, $why);
		if ($file === false || !flock($file, LOCK_EX)) {
			$this->cannotKeep('.htkey', $why);
			return null;
		}
		$key = stream_get_contents($file);
		if (strlen($key) !== 32) {
			$made = random_bytes(32);
			$key = ftruncate($file, 0) && @fwrite($file, $made) === 32 && fflush($file) ? $made : null;
			if ($key === null) {
				$this->cannotKeep('.htkey', 'cannot be written (is the disk full?)');
			}
		}
		fclose($file);
		return $key;
	}
}

// The table in Redis, one key per bucket, updated in a transaction that fails
// when another server changed the buckets meanwhile (then tried again). The
// time a look-up waits for Redis, connecting and the password included, has
// one budget of BUDGET seconds; past it, or when Redis cannot be used, the
// count of this server's folder stands in, and the error log says so.
class RedisGuessStore extends GuessStore {
	const BUDGET = 0.5;
	const HOLD_WAIT = 2;
	private $url;
	private $redis = null;
	private $local = null;
	private $prefix;
	private $held = null;
	private $holding = null;
	private $spent = 0.0;

	function __construct($url) {
		$this->url = $url;
		$this->secret = siteSecret();
		if ($this->secret === null) {
			// Without a secret of the site's, this server's own: its count is its own too.
			$this->local = FolderGuessStore::open();
			$this->secret = $this->local->secret();
			logOnce('secret', 'Marksend grade viewer: the site has no secret (MARKSEND_SECRET, or .htmarksend-secret'
				. ' that the web server can make beside the pages), so its count in Redis is this server\'s own.',
				GuessStore::logFolder());
			$this->local = null;
		}
		$this->prefix = 'marksend:' . ($this->secret === null ? '' : substr(hash_hmac('sha256', 'redis', $this->secret), 0, 16)) . ':';
	}

	function update($slots, $change) {
		if ($this->local === null) {
			try {
				return $this->updateRedis($slots, $change);
			} catch (Exception $e) {
				$this->fallBack($e);
			}
		}
		return $this->local->update($slots, $change);
	}

	// A key per stripe, set only when free and given up after 10 s whatever
	// happens to the request that set it. Waiting while others hold it is
	// not Redis's delay: it may last HOLD_WAIT seconds, and past that the
	// look-up is refused (not moved to the server's own count, which would
	// give an attacker fresh guesses).
	function hold($name) {
		$this->holding = $name;
		if ($this->local === null) {
			try {
				$key = $this->prefix . 'held:' . $this->stripe($name);
				$token = bin2hex(random_bytes(16));
				// Asked every 5 ms: more often, the waiting workers take the CPU from the one holding it.
				for ($until = microtime(true) + self::HOLD_WAIT; microtime(true) < $until; usleep(5000)) {
					if ($this->call(function ($redis) use ($key, $token) {
						return $redis->set($key, $token, array('nx', 'px' => 10000));
					})) {
						$this->held = array($key, $token);
						return true;
					}
				}
				return false;
			} catch (Exception $e) {
				$this->fallBack($e);
			}
		}
		return $this->local->hold($name);
	}

	function release() {
		if ($this->held !== null && $this->local === null) {
			$held = $this->held;
			try {
				// Only if still this request's: one that outlived the 10 s must not free another's.
				$this->call(function ($redis) use ($held) {
					return $redis->eval("if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) end return 0",
						$held, 1);
				});
			} catch (Exception $e) {
				// Expires by itself.
			}
		}
		$this->held = null;
		if ($this->local !== null) {
			$this->local->release();
		}
	}

	// From now on this request counts on this server's own store, and says so.
	private function fallBack($e) {
		$this->local = FolderGuessStore::open();
		if ($this->held !== null) {
			// Held in Redis: held here too, for the rest of the look-up.
			$this->local->hold($this->holding);
		}
		// Never the password: the address without what comes before an @.
		$shown = preg_replace('#^([a-z]+://)[^@/]*@#i', '$1', $this->url);
		logOnce('redis', 'Marksend grade viewer: Redis at ' . $shown . ' cannot be used (' . $e->getMessage()
			. '); this server counts guesses on its own until it can.', GuessStore::logFolder());
	}

	// Runs ask(redis) within what is left of the budget.
	private function call($ask) {
		if ($this->redis === null) {
			$this->redis = $this->connect();
		}
		$left = self::BUDGET - $this->spent;
		if ($left <= 0) {
			throw new Exception('no answer within ' . self::BUDGET . ' s');
		}
		$this->redis->setOption(Redis::OPT_READ_TIMEOUT, $left);
		$start = microtime(true);
		try {
			return $ask($this->redis);
		} catch (RedisException $e) {
			throw new Exception($e->getMessage());
		} finally {
			$this->spent += microtime(true) - $start;
		}
	}

	private function connect() {
		if (!class_exists('Redis')) {
			throw new Exception('the php-redis extension is not loaded');
		}
		if ($this->secret === null) {
			throw new Exception('the site has no secret to key its count with');
		}
		$parts = parse_url($this->url);
		$redis = new Redis();
		$start = microtime(true);
		try {
			if (isset($parts['scheme']) && $parts['scheme'] === 'unix') {
				$connected = @$redis->connect($parts['path'], 0, self::BUDGET);
			} elseif (isset($parts['host'])) {
				$connected = @$redis->connect($parts['host'], isset($parts['port']) ? $parts['port'] : 6379, self::BUDGET);
			} else {
				throw new Exception('not a URL like tcp://host:6379');
			}
		} catch (RedisException $e) {
			throw new Exception($e->getMessage());
		} finally {
			$this->spent += microtime(true) - $start;
		}
		if (!$connected) {
			throw new Exception('no connection');
		}
		$this->redis = $redis;
		if (isset($parts['pass'])) {
			// tcp://:password@host:port, or tcp://user:password@host:port for a Redis 6 user
			$password = rawurldecode($parts['pass']);
			$user = isset($parts['user']) ? rawurldecode($parts['user']) : '';
			if (!$this->call(function ($redis) use ($user, $password) {
				return $redis->auth($user !== '' ? array($user, $password) : $password);
			})) {
				throw new Exception('the password was refused');
			}
		}
		return $redis;
	}

	private function updateRedis($slots, $change) {
		$indexes = $this->bucketsOf($slots);
		$keys = array_map(function ($index) {
			return $this->prefix . $index;
		}, $indexes);
		while (true) {
			$buckets = $this->call(function ($redis) use ($keys, $indexes) {
				$redis->watch($keys);
				return array_combine($indexes, array_map('strval', $redis->mget($keys)));
			});
			$written = $this->apply($slots, $change, $buckets);
			if ($written === false || $written === array()) {
				$this->call(function ($redis) {
					return $redis->unwatch();
				});
				return $written !== false;
			}
			$done = $this->call(function ($redis) use ($written) {
				$transaction = $redis->multi();
				foreach ($written as $index => $bytes) {
					// A bucket without a change for a day holds nothing in force.
					$transaction->setex($this->prefix . $index, GuessCount::DAY + GuessCount::HOUR, $bytes);
				}
				return $transaction->exec();
			});
			if (is_array($done)) {
				return true;
			}
		}
	}
}

$NotFound = true;
$fields = array();
foreach ($_POST as $name => $value) {
	$fields[$name] = $value;
}
$id = postedText($fields, 'ID');
$bdate = postedText($fields, 'BDate');

if (!is_file(__DIR__ . '/tev10xml.xml')) {
	echo 'Failed to open tev10xml.xml.';
	exit;
}
// Counted before anything is read: a refused guess reads nothing, whether
// the code exists or not.
$throttle = isset($fields['ID']) && is_string($fields['ID'])
	? new GuessCount($id, isset($_SERVER['REMOTE_ADDR']) ? $_SERVER['REMOTE_ADDR'] : '', $_COOKIE) : null;
$wait = $throttle !== null ? $throttle->admit() : 0;
$candidates = array();
$subjects = null;
$updating = false;
if ($wait === 0) {
	$indexed = indexedLookUp($id, $bdate);
	$updating = $indexed === 'torn';
	if ($indexed === null) {
		$candidates = scanResults($id, $bdate);
		if ($candidates === false) {
			$throttle !== null && $throttle->finish(false, true, false);
			echo 'Failed to open tev10xml.xml.';
			exit;
		}
		$subjects = loadDocument('subjectxml.xml');
	} elseif (!$updating) {
		list($subjects, $candidates) = $indexed;
	}
	if ($subjects === false) {
		$throttle !== null && $throttle->finish(false, true, false);
		echo 'Failed to open subjectxml.xml.';
		exit;
	}
}

// Which students the look-up shows, settled before anything is written, so
// that the count and the device cookie (a header) come first.
$typedKey = lookupKey($id);
$unlocked = array();
$alone = true;  // no record under the typed code's key left unshown
foreach ($candidates as $student) {
	if (unlocks($student->Psn, $id, $bdate)) {
		$unlocked[] = $student;
	} else {
		$alone = $alone && lookupKey((string)$student->Psn->Co) !== $typedKey;
	}
}
if ($throttle !== null) {
	$throttle->finish($unlocked !== array(), $alone, !$updating);
}

$back = '<a href="input.php">&lt;&lt; กลับ</a>';
if ($updating) {
	// Not one export's answer whole: nothing is shown and nothing counted.
	echo '<table><tr><th>กำลังปรับปรุงข้อมูลผลการเรียน กรุณาลองใหม่อีกครั้งในอีกสักครู่</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
	$NotFound = null;
} elseif ($wait > 0) {
	// Refused without a look: the answer says nothing about the date typed.
	echo '<table><tr><th>ป้อนข้อมูลผิดหลายครั้งเกินไป กรุณาลองใหม่อีกครั้งในอีก '
		. (int)ceil($wait / 60) . ' นาที</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
	$NotFound = null;
}
$captions = array('ไทย', 'คณิต', 'วิทย์', 'สังคม', 'สุขศึกษา', 'ศิลปะ', 'การงานฯ', 'ภาษาฯ', 'รวม');
$groups = array('Th', 'Ma', 'Sc', 'So', 'He', 'Ar', 'Jo', 'En', 'GP');
$sky = '<td align="center" class="styleSkyBlue"';
$catalogue = null;

foreach ($unlocked as $student) {
	$person = $student->Psn;
	if ($catalogue === null) {
		$catalogue = subjectsByKey($subjects);
	}
	echo '<table>';
	echo '<tr><td>' . $back . '</td><td colspan="8" align="right"><b>ระบบแสดงผลการเรียน</b></td></tr>';
	echo '<tr><th colspan="9">เลขประจำตัวนักเรียน: ' . h($person->Co) . ' ชื่อ: ' . h($person->Na) . '</th></tr>';
	echo '<tr><th colspan="9">ระดับชั้น: ' . h($person->CR) . '</th></tr>';
	echo '<tr><th colspan="9"><table id="t01" align="right"><tr><td></td>';
	foreach ($captions as $caption) {
		echo '<td align="center">' . $caption . '</td>';
	}
	echo '</tr><tr><td align="center" class="styleOrange">ผลการเรียนเฉลี่ยสะสม</td>';
	foreach ($groups as $group) {
		echo '<td align="center">' . h($person->$group) . '</td>';
	}
	echo '</tr></table></tr>';

	foreach (childNodes($student->Trs) as $term) {
		$session = $term->Se;
		$termName = (string)$session->Tm;
		echo '<tr><th colspan="9">ปีการศึกษา: ' . h($session->Yr) . '&nbsp;&nbsp;' . h($termName)
			. '&nbsp;&nbsp;&nbsp;ผลการเรียนเฉลี่ย: ' . h($session->GA) . '</th></tr>';
		echo '<tr>' . $sky . ' rowspan="2">รหัสวิชา</td>' . $sky . ' rowspan="2">ชื่อวิชา</td>'
			. $sky . ' rowspan="2">' . ($termName === '' ? 'ชั่วโมง' : 'หน่วยกิต') . '</td>'
			. $sky . ' colspan="5">คะแนนที่ได้ / คะแนนเต็ม</td>' . $sky . ' rowspan="2">เกรด</td></tr>';
		echo '<tr>' . $sky . '>ก่อน</td>' . $sky . '>กลาง</td>' . $sky . '>หลัง</td>'
			. $sky . '>ปลาย</td>' . $sky . '>รวม</td></tr>';
		foreach (childNodes($term->Ss) as $result) {
			$subjectId = (string)$result->C;
			$key = lookupKey($subjectId);
			foreach (isset($catalogue[$key]) ? $catalogue[$key] : array() as $subject) {
				if (!((string)$subject->I == $subjectId)) {
					continue;
				}
				echo '<tr><td align="left">' . h($subject->C) . '</td><td align="left">' . h($subject->N)
					. '</td><td align="center">' . h($subject->R) . '</td>';
				foreach (array('B', 'M', 'A', 'F', 'T', 'G') as $part) {
					echo '<td align="center">' . h($result->$part) . '</td>';
				}
				echo '</tr>';
			}
		}
	}
	$NotFound = false;
}

if ($NotFound === null) {
	// refused above
} elseif ($NotFound) {
	echo '<table><tr><th>ไม่พบข้อมูลดังกล่าวกรุณาป้อนข้อมูลใหม่</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
} else {
	echo '<tr><td colspan="9">' . $back . '</td></tr></table>' . "\n";
}
?>
</div>
</body>
</html>
