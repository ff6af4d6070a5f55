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
function readIndexed($id) {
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
	$students = readStudents($index, $first, $count, hash('fnv1a64', lookupKey($id)), $results);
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
// document, parsed one by one; false when one cannot be read or parsed.
function readStudents($index, $first, $count, $hash, $results) {
	libxml_use_internal_errors(true);
	$students = array();
	$record = firstRecord($index, $first, $count, $hash);
	fseek($index, $first + INDEX_RECORD_BYTES * $record);
	for (; $record < $count; $record++) {
		$line = fread($index, INDEX_RECORD_BYTES);
		if (substr($line, 0, INDEX_HASH_DIGITS) !== $hash) {
			break;
		}
		$length = (int)substr($line, INDEX_LENGTH_AT, INDEX_LENGTH_DIGITS);
		$text = stream_get_contents($results, $length, (int)substr($line, INDEX_OFFSET_AT, INDEX_OFFSET_DIGITS));
		$student = $text !== false && strlen($text) === $length
			? simplexml_load_string($text, 'SimpleXMLElement', LIBXML_NONET) : false;
		if ($student === false) {
			libxml_clear_errors();
			return false;
		}
		$students[] = $student;
	}
	return $students;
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
function indexedLookUp($id) {
	for ($attempt = 0; $attempt < 50; $attempt++) {
		$found = readIndexed($id);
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

// The guess count: failed look-ups per typed code (under its key, so 0042 and
// 42 count as one) and client address, and per code alone. From one address
// the first 8 failures are free, then each one locks the code for that
// address for 1, 2, 4 ... minutes, at most an hour: at most 37 failures a day.
// Per code, from all addresses together, at most 100 failures in a day, after
// which the code is refused until that day is over: a year of birth dates
// takes more than three days, and only three or more addresses guessing
// without pause can hold a student's code. The code is held from the check to
// the count, so parallel guesses wait their turn; a success clears only what
// is its own, so a code that shares another's key cannot reset that one's count.
class GuessCount {
	const FREE = 8;
	const LONGEST = 3600;
	const CEILING = 100;
	const DAY = 86400;
	private $store;
	private $slots;
	private $held = false;

	function __construct($id, $address) {
		$this->store = GuessStore::open();
		$key = lookupKey($id);
		// [count, lockedUntil, last failure] for the address, [count, day's start, last failure] for the code
		$this->slots = array("a\0" . $key . "\0" . clientNetwork($address), "c\0" . $key);
	}

	// Seconds until the code may be tried again from this address; 0 when it
	// may be now, and then the code stays held until count().
	function admit() {
		$this->store->hold($this->slots[1]);
		$wait = 0;
		$this->store->update($this->slots, function ($records) use (&$wait) {
			list($address, $code) = self::current($records);
			$wait = max(0, $address[1] - now(), $code[0] >= self::CEILING ? $code[1] + self::DAY - now() : 0);
			return null;
		});
		$this->held = $wait === 0;
		if (!$this->held) {
			$this->store->release();
		}
		return $wait;
	}

	// Counts the look-up admitted. A success clears this address's count only
	// when alone (it left no record under the key unshown), so guesses at
	// another code of the same key stay counted; it never clears the code's day.
	function count($shown, $alone) {
		if (!$this->held) {
			return;
		}
		$this->store->update($this->slots, function ($records) use ($shown, $alone) {
			list($address, $code) = self::current($records);
			$now = now();
			if ($shown) {
				return $alone ? array(array(0, 0, $address[2]), $code) : null;
			}
			$address = array($address[0] + 1, $address[1], $now);
			if ($address[0] >= self::FREE) {
				$address[1] = $now + min(self::LONGEST, 60 << min(6, $address[0] - self::FREE));
			}
			$code = array($code[0] + 1, $code[0] === 0 ? $now : $code[1], $now);
			return array($address, $code);
		});
		$this->store->release();
	}

	// The records without what is forgotten: an address a day after its last
	// failure, a code's count when its day is over.
	private static function current($records) {
		list($address, $code) = $records;
		if ($address[2] <= now() - self::DAY) {
			$address = array(0, 0, 0);
		}
		if ($code[1] <= now() - self::DAY) {
			$code = array(0, 0, 0);
		}
		return array($address, $code);
	}
}

// The part of a client address that one person is assumed to hold: the whole
// IPv4 address (also written as IPv6, ::ffff:a.b.c.d), the /64 network of an
// IPv6 one (a home gets a whole /64).
function clientNetwork($address) {
	$packed = @inet_pton((string)$address);
	if ($packed === false || strlen($packed) === 4) {
		return (string)$address;
	}
	if (substr($packed, 0, 12) === str_repeat("\0", 10) . "\xFF\xFF") {
		return inet_ntop(substr($packed, 12));
	}
	return inet_ntop(substr($packed, 0, 8) . str_repeat("\0", 8));
}

// One line to the server's error log, at most once a minute per reason.
function logOnce($reason, $message, $folder) {
	$minute = (string)intdiv(now(), 60);
	if ($folder !== null) {
		$file = @fopen($folder . '/.htlogged-' . $reason, 'c+');
		if ($file === false || !flock($file, LOCK_EX)) {
			return;
		}
		$last = stream_get_contents($file);
		if ($last !== $minute) {
			ftruncate($file, 0);
			rewind($file);
			fwrite($file, $minute);
			error_log($message);
		}
		fclose($file);
		return;
	}
	// No folder to keep the mark in: a few bytes of shared memory instead;
	// without those, every time rather than never.
	if (!function_exists('shmop_open')) {
		error_log($message);
		return;
	}
	$memory = @shmop_open(ftok(__FILE__, $reason === 'redis' ? 'r' : 'n'), 'c', 0600, 16);
	if ($memory === false) {
		error_log($message);
		return;
	}
	if (rtrim(shmop_read($memory, 0, 16), "\0") !== $minute) {
		shmop_write($memory, str_pad($minute, 16, "\0"), 0);
		error_log($message);
	}
}

// Where the guess count lives: Redis when the web server passes MARKSEND_REDIS
// (one count for several servers), else a folder of the server user's own,
// in the temporary folder or beside the pages. Records sit in a fixed table
// of buckets of 8 slots, found by a keyed hash, so the state never grows
// and a look-up reads and writes two buckets. One request, one thread.
class GuessStore {
	const BUCKETS = 8192;
	const WAYS = 8;
	const RECORD = 20;  // fingerprint 8, count 4, until 4, last 4
	protected $salt = '';

	static function open() {
		$url = isset($_SERVER['MARKSEND_REDIS']) ? $_SERVER['MARKSEND_REDIS'] : getenv('MARKSEND_REDIS');
		if (is_string($url) && $url !== '') {
			return new RedisGuessStore($url);
		}
		return FolderGuessStore::open();
	}

	// change(records) gets [count, until, last] per slot name and returns the
	// new records, or null to leave them; runs with the buckets held.
	function update($slots, $change) {
	}

	// Holds name (other requests for it wait) until release().
	function hold($name) {
	}

	function release() {
	}

	// Which of 64 locks stands for name.
	protected static function stripe($name) {
		return hexdec(substr(hash('sha256', $name), 0, 2)) % 64;
	}

	// Applies change to the buckets (index => bytes) and returns those it changed.
	protected function apply($slots, $change, $buckets) {
		$places = array();
		$records = array();
		foreach ($slots as $slot) {
			$place = $this->placeOf($slot);
			$places[] = $place;
			$records[] = self::find($buckets[$place[0]], $place[1])[1];
		}
		$changed = $change($records);
		if ($changed === null) {
			return array();
		}
		$written = array();
		foreach ($places as $i => $place) {
			$buckets[$place[0]] = self::place($buckets[$place[0]], $place[1], $changed[$i]);
			$written[$place[0]] = $buckets[$place[0]];
		}
		return $written;
	}

	// The bucket indexes the slots fall in (the salt must be known).
	protected function bucketsOf($slots) {
		$indexes = array();
		foreach ($slots as $slot) {
			$indexes[$this->placeOf($slot)[0]] = true;
		}
		return array_keys($indexes);
	}

	// [bucket index, fingerprint] of a slot name, under the table's own hash key.
	private function placeOf($slot) {
		$hash = hash_hmac('sha256', $slot, $this->salt, true);
		return array(unpack('N', substr($hash, 8, 4))[1] % self::BUCKETS, substr($hash, 0, 8));
	}

	// [way, record] of a fingerprint in a bucket; way -1 and an empty record when absent.
	private static function find($bucket, $fingerprint) {
		for ($way = 0; $way < self::WAYS; $way++) {
			$bytes = substr($bucket, $way * self::RECORD, self::RECORD);
			if (strlen($bytes) === self::RECORD && substr($bytes, 0, 8) === $fingerprint) {
				$record = unpack('Ncount/Nuntil/Nlast', substr($bytes, 8));
				return array($way, array($record['count'], $record['until'], $record['last']));
			}
		}
		return array(-1, array(0, 0, 0));
	}

	// The bucket with the record stored under fingerprint. A new record takes an
	// empty or forgotten slot, else that of the fewest failures (the oldest of
	// them): a flood of new codes pushes out single failures, not locked codes.
	private static function place($bucket, $fingerprint, $record) {
		$bucket = str_pad(substr($bucket, 0, self::WAYS * self::RECORD), self::WAYS * self::RECORD, "\0");
		list($count, $until, $last) = $record;
		$way = self::find($bucket, $fingerprint)[0];
		if ($way < 0) {
			$best = null;
			for ($i = 0; $i < self::WAYS; $i++) {
				$other = unpack('a8fingerprint/Ncount/Nuntil/Nlast', substr($bucket, $i * self::RECORD, self::RECORD));
				$forgotten = $other['fingerprint'] === str_repeat("\0", 8) || $other['last'] <= now() - GuessCount::DAY;
				$rank = array($forgotten ? 0 : 1, $other['count'], $other['last']);
				if ($best === null || $rank < $best[0]) {
					$best = array($rank, $i);
				}
			}
			$way = $best[1];
		}
		$bytes = $count === 0 && $until <= now() ? str_repeat("\0", self::RECORD)
			: $fingerprint . pack('NNN', $count, $until, $last);
		return substr_replace($bucket, $bytes, $way * self::RECORD, self::RECORD);
	}
}

// The table in a file of a folder that only the server's user can enter. A
// lock on the file makes each update atomic; a lock on one of 64 files holds
// a code.
class FolderGuessStore extends GuessStore {
	private $folder;
	private $held = null;

	static function open() {
		$user = function_exists('posix_geteuid') ? posix_geteuid() : null;
		$candidates = array(__DIR__ . '/.htmarksend-count');
		if ($user !== null) {
			array_unshift($candidates, sys_get_temp_dir() . '/marksend-count-' . substr(hash('sha256', __DIR__ . "\0" . $user), 0, 16));
		}
		foreach ($candidates as $folder) {
			if (self::ownFolder($folder, $user)) {
				return new FolderGuessStore($folder);
			}
		}
		logOnce('none', 'Marksend grade viewer: no folder can hold the guess count (tried ' . implode(', ', $candidates)
			. '); look-ups are not limited until the web server\'s user can write one of them.', null);
		return new GuessStore();  // counts nothing
	}

	// A folder made here, or found as a real folder of mode 0700 owned by the
	// server's user: one made by anyone else (a file, a link, an open folder
	// in a shared temporary folder) is never used.
	private static function ownFolder($folder, $user) {
		clearstatcache();
		if (@lstat($folder) === false && !@mkdir($folder, 0700)) {
			return false;
		}
		$info = @lstat($folder);
		return $info !== false && ($info['mode'] & 0170000) === 0040000 && ($info['mode'] & 0777) === 0700
			&& ($user === null || $info['uid'] === $user) && is_writable($folder);
	}

	private function __construct($folder) {
		$this->folder = $folder;
	}

	function folder() {
		return $this->folder;
	}

	function hold($name) {
		$path = $this->folder . '/.htheld-' . self::stripe($name);
		$file = is_link($path) ? false : @fopen($path, 'c');
		if ($file !== false && flock($file, LOCK_EX)) {
			$this->held = $file;
		}
	}

	function release() {
		if ($this->held !== null) {
			fclose($this->held);
			$this->held = null;
		}
	}

	function update($slots, $change) {
		$path = $this->folder . '/.htslots';
		$file = is_link($path) ? false : @fopen($path, 'c+');
		if ($file === false || !flock($file, LOCK_EX)) {
			return;
		}
		$this->salt = $this->salt !== '' ? $this->salt : $this->readSalt();
		$size = self::BUCKETS * self::WAYS * self::RECORD;
		if (fstat($file)['size'] !== $size) {
			ftruncate($file, $size);  // sparse: a new table costs no disk until used
		}
		$buckets = array();
		foreach ($this->bucketsOf($slots) as $index) {
			fseek($file, $index * self::WAYS * self::RECORD);
			$buckets[$index] = (string)fread($file, self::WAYS * self::RECORD);
		}
		foreach ($this->apply($slots, $change, $buckets) as $index => $bytes) {
			fseek($file, $index * self::WAYS * self::RECORD);
			fwrite($file, $bytes);
		}
		fflush($file);
		fclose($file);
	}

	// The hash key of this table, made on first use; read under the table's lock.
	private function readSalt() {
		$path = $this->folder . '/.htkey';
		$salt = is_link($path) ? false : @file_get_contents($path);
		if ($salt === false || strlen($salt) !== 32) {
			$salt = random_bytes(32);
			@file_put_contents($path, $salt);
		}
		return $salt;
	}
}

// The table in Redis, one key per bucket, updated in a transaction that fails
// when another server changed the buckets meanwhile (then tried again). When
// Redis cannot be used, the count of this server's folder stands in.
class RedisGuessStore extends GuessStore {
	private $url;
	private $redis = null;
	private $local = null;
	private $prefix;
	private $held = null;

	function __construct($url) {
		$this->url = $url;
		$this->prefix = 'marksend:' . substr(hash('sha256', __DIR__), 0, 16) . ':';
	}

	function update($slots, $change) {
		if ($this->local === null) {
			try {
				$this->updateRedis($slots, $change);
				return;
			} catch (Exception $e) {
				$this->fallBack($e);
			}
		}
		$this->local->update($slots, $change);
	}

	// A key per stripe, set only when free and given up after 10 s whatever
	// happens to the request that set it.
	function hold($name) {
		if ($this->local === null) {
			try {
				$this->redis = $this->redis !== null ? $this->redis : $this->connect();
				$key = $this->prefix . 'held:' . self::stripe($name);
				$token = bin2hex(random_bytes(16));
				for ($waited = 0; $waited < 10000; $waited += 5) {
					if ($this->redis->set($key, $token, array('nx', 'px' => 10000))) {
						$this->held = array($key, $token);
						return;
					}
					usleep(5000);
				}
				return;
			} catch (Exception $e) {
				$this->fallBack($e);
			}
		}
		$this->local->hold($name);
	}

	function release() {
		if ($this->held !== null) {
			try {
				// Only if still this request's: one that outlived the 10 s must not free another's.
				$this->redis->eval("if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) end return 0",
					$this->held, 1);
			} catch (Exception $e) {
				// Expires by itself.
			}
			$this->held = null;
		}
		if ($this->local !== null) {
			$this->local->release();
		}
	}

	// From now on this request counts on this server's own store, and says so.
	private function fallBack($e) {
		$this->local = FolderGuessStore::open();
		// Never the password: the address without what comes before an @.
		$shown = preg_replace('#^([a-z]+://)[^@/]*@#i', '$1', $this->url);
		logOnce('redis', 'Marksend grade viewer: Redis at ' . $shown . ' cannot be used (' . $e->getMessage()
			. '); this server counts guesses on its own until it can.',
			$this->local instanceof FolderGuessStore ? $this->local->folder() : null);
	}

	private function connect() {
		if (!class_exists('Redis')) {
			throw new Exception('the php-redis extension is not loaded');
		}
		$parts = parse_url($this->url);
		$redis = new Redis();
		if (isset($parts['scheme']) && $parts['scheme'] === 'unix') {
			$connected = @$redis->connect($parts['path']);
		} elseif (isset($parts['host'])) {
			$connected = @$redis->connect($parts['host'], isset($parts['port']) ? $parts['port'] : 6379, 1.0);
		} else {
			throw new Exception('not a URL like tcp://host:6379');
		}
		if (!$connected) {
			throw new Exception('no connection');
		}
		if (isset($parts['pass'])) {
			// tcp://:password@host:port, or tcp://user:password@host:port for a Redis 6 user
			$password = rawurldecode($parts['pass']);
			$user = isset($parts['user']) ? rawurldecode($parts['user']) : '';
			if (!$redis->auth($user !== '' ? array($user, $password) : $password)) {
				throw new Exception('the password was refused');
			}
		}
		$redis->setOption(Redis::OPT_READ_TIMEOUT, 2.0);
		$redis->set($this->prefix . 'key', random_bytes(32), array('nx'));
		$this->salt = (string)$redis->get($this->prefix . 'key');
		return $redis;
	}

	private function updateRedis($slots, $change) {
		$this->redis = $this->redis !== null ? $this->redis : $this->connect();
		$indexes = $this->bucketsOf($slots);
		$keys = array_map(function ($index) {
			return $this->prefix . $index;
		}, $indexes);
		for ($attempt = 0; $attempt < 200; $attempt++) {
			$this->redis->watch($keys);
			$buckets = array_combine($indexes, array_map('strval', $this->redis->mget($keys)));
			$written = $this->apply($slots, $change, $buckets);
			if ($written === array()) {
				$this->redis->unwatch();
				return;
			}
			$transaction = $this->redis->multi();
			foreach ($written as $index => $bytes) {
				// A bucket without a failure for a day holds nothing to keep.
				$transaction->setex($this->prefix . $index, GuessCount::DAY, $bytes);
			}
			if (is_array($transaction->exec())) {
				return;
			}
		}
		throw new Exception('the buckets kept changing');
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
$indexed = indexedLookUp($id);
$updating = $indexed === 'torn';
if ($updating) {
	$subjects = null;
	$candidates = array();
} elseif ($indexed === null) {
	$candidates = scanResults($id, $bdate);
	if ($candidates === false) {
		echo 'Failed to open tev10xml.xml.';
		exit;
	}
	$subjects = loadDocument('subjectxml.xml');
} else {
	list($subjects, $candidates) = $indexed;
}
if ($subjects === false) {
	echo 'Failed to open subjectxml.xml.';
	exit;
}

$back = '<a href="input.php">&lt;&lt; กลับ</a>';
if ($updating) {
	// Not one export's answer whole: nothing is shown and nothing counted.
	echo '<table><tr><th>กำลังปรับปรุงข้อมูลผลการเรียน กรุณาลองใหม่อีกครั้งในอีกสักครู่</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
	$NotFound = null;
}
$throttle = !$updating && isset($fields['ID']) && is_string($fields['ID'])
	? new GuessCount($id, isset($_SERVER['REMOTE_ADDR']) ? $_SERVER['REMOTE_ADDR'] : '') : null;
$wait = $throttle !== null ? $throttle->admit() : 0;
if ($wait > 0) {
	// Refused without a look: the answer says nothing about the date typed.
	echo '<table><tr><th>ป้อนข้อมูลผิดหลายครั้งเกินไป กรุณาลองใหม่อีกครั้งในอีก '
		. (int)ceil($wait / 60) . ' นาที</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
	$candidates = array();
	$throttle = null;
	$NotFound = null;
}
$captions = array('ไทย', 'คณิต', 'วิทย์', 'สังคม', 'สุขศึกษา', 'ศิลปะ', 'การงานฯ', 'ภาษาฯ', 'รวม');
$groups = array('Th', 'Ma', 'Sc', 'So', 'He', 'Ar', 'Jo', 'En', 'GP');
$sky = '<td align="center" class="styleSkyBlue"';
$shown = false;
$alone = true;  // no record under the typed code's key left unshown
$typedKey = lookupKey($id);
$catalogue = null;

foreach ($candidates as $student) {
	$person = $student->Psn;
	if (!unlocks($person, $id, $bdate)) {
		$alone = $alone && lookupKey((string)$person->Co) !== $typedKey;
		continue;
	}
	$shown = true;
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

if ($throttle !== null) {
	$throttle->count($shown, $alone);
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
