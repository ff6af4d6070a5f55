// nginx in front of php-fpm pools for the site's tests: a server block for a
// site folder with the rules of web/nginx.conf.example, passing .php to the
// pools round-robin.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { SOURCE_DIR } from './paths.mjs';
import { startNginx } from './servers.mjs';

export const RULES = join(SOURCE_DIR, 'web', 'nginx.conf.example');

// The configuration for site on port, passing .php to the pools (ports).
// rules: include the site's rules; scriptRoot: the site's folder as the pools
// see it (a chroot's); readTimeout: how long nginx waits for a pool's answer
// before it answers 504.
export function nginxConfig(work, site, port, pools, { rules = true, scriptRoot, readTimeout = '60s' } = {}) {
  return `worker_processes 2;
pid ${join(work, 'nginx.pid')};
events { worker_connections 256; }
http {
  access_log off;
  error_log ${join(work, 'error.log')} notice;
  client_body_temp_path ${join(work, 'body')};
  fastcgi_temp_path ${join(work, 'fastcgi')};
  proxy_temp_path ${join(work, 'proxy')};
  uwsgi_temp_path ${join(work, 'uwsgi')};
  scgi_temp_path ${join(work, 'scgi')};
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  upstream pools { ${pools.map((p) => `server 127.0.0.1:${p};`).join(' ')} }
  server {
    listen 127.0.0.1:${port};
    root ${site};
    index input.php;
    ${rules ? `include ${RULES};` : ''}
    location ~ \\.php$ {
      try_files $uri =404;
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME ${scriptRoot ?? '$document_root'}$fastcgi_script_name;
      fastcgi_read_timeout ${readTimeout};
      fastcgi_pass pools;
    }
  }
}
`;
}

// nginx in the folder work in front of the given pools serving site; its
// error log is .errorLog().
export async function startFront(work, site, pools, options) {
  mkdirSync(work);
  const server = await startNginx(work, (port) => {
    const file = join(work, 'nginx.conf');
    writeFileSync(file, nginxConfig(work, site, port, pools.map((p) => p.port), options));
    return file;
  });
  return { ...server, errorLog: () => readFileSync(join(work, 'error.log'), 'utf8') };
}
